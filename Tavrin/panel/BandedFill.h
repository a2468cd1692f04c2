#pragma once

#include <QColor>
#include <QRect>

class QPainter;
class QPainterPath;

namespace ferrow {

// A see-through colour filled over a tall area in short bands. From about a hundred rows
// on, the raster engine splits a fill over its worker threads and waits for them: for a
// plain fill the hand-over costs more than the work, and on a busy machine the wait is long.
void fillInBands(QPainter &painter, const QRect &area, const QColor &color);
// `path` drawn with the painter's pen and brush, one band of rows at a time; exactly the
// pixels of a single draw (band edges fall on whole device pixels, or it is one draw).
void drawPathInBands(QPainter &painter, const QPainterPath &path);

} // namespace ferrow
