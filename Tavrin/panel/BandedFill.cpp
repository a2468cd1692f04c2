#include "BandedFill.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ferrow {

void fillInBands(QPainter &painter, const QRect &area, const QColor &color)
{
    // Short enough in device pixels at any scale the panel is drawn at.
    const int band = std::max(1, int(80 / std::max(1.0, painter.device()->devicePixelRatioF())));
    for (int y = area.top(); y <= area.bottom(); y += band)
        painter.fillRect(QRect(area.left(), y, area.width(), std::min(band, area.bottom() + 1 - y)), color);
}

} // namespace ferrow
