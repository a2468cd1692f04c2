#pragma once

#include <QColor>
#include <QRect>

class QPainter;

namespace ferrow {

// A see-through colour filled over a tall area in short bands. From about a hundred rows
// on, the raster engine splits a fill over its worker threads and waits for them: for a
// plain fill the hand-over costs more than the work, and on a busy machine the wait is long.
void fillInBands(QPainter &painter, const QRect &area, const QColor &color);

} // namespace ferrow
