#pragma once

#include "Palette.h"

#include "store/ClipKind.h"

#include <QRectF>
#include <QString>

class QPainter;

namespace ferrow {

// The symbol and singular name of a clip kind, drawn side by side in the kind's tint.
namespace KindBadge {

QString symbol(ClipKind kind);
QString label(ClipKind kind);
// Width the badge takes.
double width(ClipKind kind);
// Draws the badge left-aligned and vertically centred in `box`; returns its width.
double paint(QPainter &painter, const QRectF &box, ClipKind kind, const Palette &palette);

} // namespace KindBadge

// A key cap with a caption, as in the footers.
namespace KeyHint {

double width(const QString &key, const QString &label);
double paint(QPainter &painter, QPointF leftCentre, const QString &key, const QString &label, const Palette &palette);

} // namespace KeyHint

} // namespace ferrow
