/*
 * Computes where the panel, and windows meant to sit behind it, go on a screen's available area,
 * and picks the screen under the pointer.
 */
#include "PanelPlacement.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace ferrow::PanelPlacement {

QRect frameOn(const QRect &available)
{
    // Centre on the exact middle of the area (QRect::center() rounds down by one pixel).
    const double midX = available.x() + available.width() / 2.0;
    const double midY = available.y() + available.height() / 2.0;
    const double x = midX - kPanelSize.width() / 2.0;
    // For an available area of 1920×1080 at the origin: midX is 960 and midY is 540, so x = 960 −
    // 440 = 520 and y = 540 − 290 − 64.8 = 185.2, which rounds to 185.
    const double y = midY - kPanelSize.height() / 2.0 - 0.06 * available.height();
    return QRect(QPoint(int(std::lround(x)), int(std::lround(y))), kPanelSize);
}

QRect behindPanelOn(const QRect &available, const QSize &size)
{
    QRect frame(QPoint(), size);
    frame.moveCenter(frameOn(available).center());
    return frame;
}

QScreen *screenFor(const QPoint &pointer)
{
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen->geometry().contains(pointer))
            return screen;
    }
    return QGuiApplication::primaryScreen();
}

} // namespace ferrow::PanelPlacement
