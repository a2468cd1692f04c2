/*
 * Draws a 2-pixel rounded outline in the active highlight colour. It is inset by one pixel so the
 * pen's full width stays inside bounds. save and restore leave the painter's state as it was.
 */
#include "settings/FocusRing.h"

#include <QPainter>
#include <QPalette>

namespace ferrow::FocusRing {

void paint(QPainter &painter, const QRectF &bounds, const QPalette &colors, double radius, float opacity)
{
    QColor ring = colors.color(QPalette::Active, QPalette::Highlight);
    ring.setAlphaF(opacity);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ring, 2));
    painter.drawRoundedRect(bounds.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

} // namespace ferrow::FocusRing
