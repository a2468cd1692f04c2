/*
 * Splits tall fills and path draws into horizontal strips of about 80 device pixels, so each
 * raster call stays short. The band height in logical rows comes from the painter's vertical
 * device scale.
 */
#include "BandedFill.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace ferrow {

namespace {

// Short enough in device pixels at any scale the panel is drawn at.
int bandRows(const QPainter &painter)
{
    // A scale of 2 gives 40 logical rows (80 device pixels); scales below 1 count as 1 and give 80
    // rows.
    return std::max(1, int(80 / std::max(1.0, painter.deviceTransform().m22())));
}

} // namespace

void fillInBands(QPainter &painter, const QRect &area, const QColor &color)
{
    const int band = bandRows(painter);
    // The last band is cut to what is left: rows 0 to 99 with a band of 40 fill 40, 40 and then 20
    // rows.
    for (int y = area.top(); y <= area.bottom(); y += band)
        painter.fillRect(QRect(area.left(), y, area.width(), std::min(band, area.bottom() + 1 - y)), color);
}

void drawPathInBands(QPainter &painter, const QPainterPath &path)
{
    // Whole points land on whole device pixels only under a whole scale and offset.
    const QTransform device = painter.deviceTransform();
    const auto whole = [](double v) { return v == std::floor(v); };
    const bool wholePixels = device.type() <= QTransform::TxScale && device.m11() == device.m22() &&
                             device.m11() >= 1 && whole(device.m11()) && whole(device.dx()) && whole(device.dy());
    // The bounds grow by the pen width plus one so a stroke's outer edge still falls inside some
    // band.
    const double pen = painter.pen().style() == Qt::NoPen ? 0 : painter.pen().widthF() + 1;
    const QRect bounds = path.boundingRect().adjusted(-pen, -pen, pen, pen).toAlignedRect();
    const int band = bandRows(painter);
    // Under a fractional scale or offset, band edges would split device pixels, so the path is
    // drawn in one call instead.
    if (!wholePixels || bounds.height() <= band) {
        painter.drawPath(path);
        return;
    }
    for (int y = bounds.top(); y <= bounds.bottom(); y += band) {
        painter.save();
        // IntersectClip keeps any clip already set; save and restore drop each band's clip before
        // the next band.
        painter.setClipRect(QRect(bounds.left(), y, bounds.width(), band), Qt::IntersectClip);
        painter.drawPath(path);
        painter.restore();
    }
}

} // namespace ferrow
