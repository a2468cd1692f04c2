/*
 * Splits the panel into horizontal bands up front, then renders one band per zero-interval timer
 * turn into a throwaway image. A Show event caught by the filter, or a visible panel found at the
 * next turn, stops the work without calling finished. Only exhausting the bands runs finished.
 * Every path ends in deleteLater, and the panel as parent also owns the object.
 */
#include "PanelWarmUp.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QWidget>

namespace ferrow {

PanelWarmUp::PanelWarmUp(QWidget &panel, std::function<void()> finished)
    : QObject(&panel), m_panel(panel), m_finished(std::move(finished))
{
    // Example: a panel 500 high gives bands starting at 0, 160 and 320, each 160 high, and a last
    // one 20 high at 480. A zero height gives no bands.
    for (int top = 0; top < panel.height(); top += kBandHeight)
        m_bands.append(QRect(0, top, panel.width(), std::min(kBandHeight, panel.height() - top)));
    m_turn.setSingleShot(true);
    m_turn.setInterval(0);
    connect(&m_turn, &QTimer::timeout, this, &PanelWarmUp::drawNextBand);
    panel.installEventFilter(this);
}

void PanelWarmUp::start()
{
    m_turn.start();
}

bool PanelWarmUp::eventFilter(QObject *watched, QEvent *event)
{
    // Returns false so the Show event still reaches the panel.
    if (watched == &m_panel && event->type() == QEvent::Show)
        stop();
    return false;
}

void PanelWarmUp::drawNextBand()
{
    // Checked first, so a panel shown between turns is never drawn into again.
    if (m_panel.isVisible()) {
        stop();
        return;
    }
    if (m_bands.isEmpty()) {
        m_panel.removeEventFilter(this);
        if (m_finished)
            m_finished();
        deleteLater();
        return;
    }
    const QRect band = m_bands.takeFirst();
    // At the window's own scale: the caches are kept per scale.
    const qreal dpr = m_panel.devicePixelRatioF();
    QImage picture(band.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(dpr);
    m_panel.render(&picture, QPoint(), QRegion(band), QWidget::DrawChildren);
    // The timer is re-armed after each band, so each band runs in its own event-loop turn.
    m_turn.start();
}

void PanelWarmUp::stop()
{
    m_turn.stop();
    m_panel.removeEventFilter(this);
    deleteLater();
}

} // namespace ferrow
