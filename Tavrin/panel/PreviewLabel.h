#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace ferrow {

// The preview card's plain labels.
namespace PreviewLabel {

// A label that shows `text` as it is (never as markup), in a font and colour.
QLabel *make(const QString &text, const QFont &font, const QColor &color, QWidget *parent);
// Lets the user select the label's text with the pointer.
void makeSelectable(QLabel *label);

} // namespace PreviewLabel

} // namespace ferrow
