#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;
class QBrush;

namespace ferrow {

// The panel's symbols, named as the system symbol set names them and drawn from the
// bundled Tabler icons. Tinted images are cached per name, size, weight, colour and
// device pixel ratio; main thread only.
namespace SymbolIcon {

enum class Weight { regular, medium, semibold, bold };

// The bundled file behind a symbol name; empty for an unknown name.
QString resourcePath(const QString &symbolName);

// The symbol tinted in `color`, `pointSize` tall (drawn in a box of about 1.2 times that)
// at the device pixel ratio; a null image for an unknown name.
QImage image(const QString &symbolName, double pointSize, Weight weight, const QColor &color, qreal dpr);

// The symbol centred in `box`.
void paint(QPainter &painter, const QRectF &box, const QString &symbolName, double pointSize, Weight weight,
           const QColor &color);
// The symbol filled with a brush (the brand gradient) instead of a colour.
void paint(QPainter &painter, const QRectF &box, const QString &symbolName, double pointSize, Weight weight,
           const QBrush &brush);

// The side of the square a symbol of this size takes in a row.
inline double boxSide(double pointSize) { return pointSize * 1.2; }

} // namespace SymbolIcon

} // namespace ferrow
