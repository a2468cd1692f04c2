#pragma once

class QPainter;
class QPalette;
class QRectF;

namespace ferrow {

// The ring a form control draws around itself while it holds the keyboard focus, where the
// platform style draws none: in the accent colour, two pixels wide, inside `bounds`.
namespace FocusRing {

// `opacity` below 1 lets a ring drawn around the accent colour itself stand apart from it.
void paint(QPainter &painter, const QRectF &bounds, const QPalette &colors, double radius, float opacity = 1);

} // namespace FocusRing

} // namespace ferrow
