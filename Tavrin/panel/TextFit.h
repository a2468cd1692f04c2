#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace ferrow {

// Text fitted into a box the way the panel's labels need it: wrapped to a number of lines
// with an ellipsis at the end, shrunk to fit before cutting, or cut in the middle. Always
// plain text; line feeds (and CR LF) break lines. A text longer than its lines could ever
// show is cut before it is laid out.
namespace TextFit {

struct Style {
    QFont font;
    QColor color;
    int maxLines = 1;
    double lineSpacing = 0;   // extra points between lines
    double minimumScale = 1;  // shrink down to this before cutting
    bool middle = false;      // cut in the middle instead of at the end
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
};

// Draws `text` in `box`; returns the height used.
double draw(QPainter &painter, const QRectF &box, const QString &text, const Style &style);
// The height the text takes at `width` (after shrinking and cutting).
double height(const QString &text, double width, const Style &style);
// The text as drawn at `width`: cut, with an ellipsis, where it does not fit. Cuts fall on
// grapheme cluster boundaries; line feeds come back as line separators.
QString shownText(const QString &text, double width, const Style &style);

// Forgets the laid-out texts kept for repaints (the panel was hidden a while).
void releaseCache();

// Line feeds as line separators, so layouts break there and never draw them.
QString displayLines(QString text);

} // namespace TextFit

} // namespace ferrow
