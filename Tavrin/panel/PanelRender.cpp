/*
 * Renders one full panel view for the given model into an image. The view is built with motion
 * off, shown off-screen so layout and polish run, flushed of posted events, and painted with its
 * children onto a backdrop-coloured image at kScale pixels per point.
 */
#include "PanelRender.h"

#include "HistoryPanelView.h"

#include <QApplication>
#include <QPainter>

namespace ferrow::PanelRender {

QImage render(PanelModel &model, bool isDark)
{
    // Motion is off, so any transition ends at once and the picture shows the final state.
    HistoryPanelView view(model, isDark, /*reduceMotion=*/true);
    // Laid out and polished as on screen, without ever reaching the screen.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    // Delivers the pending layout and polish events before painting; otherwise the first render
    // could use stale geometry.
    QApplication::sendPostedEvents();

    // kBackdropPadding on each side, so each axis grows by 56 points and then doubles to pixels: a
    // width of w gives (w + 56) × 2 pixels.
    const QSize points(HistoryPanelView::kWidth + 2 * kBackdropPadding, HistoryPanelView::kHeight + 2 * kBackdropPadding);
    QImage image(points * kScale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kScale);
    image.fill(isDark ? QColor(43, 48, 59) : QColor(199, 208, 222));
    QPainter painter(&image);
    view.render(&painter, QPoint(kBackdropPadding, kBackdropPadding), QRegion(),
                QWidget::DrawChildren);
    painter.end();
    view.hide();
    return image;
}

} // namespace ferrow::PanelRender
