/*
 * Helpers that build the preview card's plain-text labels, with the colour set through the label's
 * palette, and that make a label's text selectable with the pointer.
 */
#include "PreviewLabel.h"

#include <QLabel>

namespace ferrow::PreviewLabel {

QLabel *make(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText); // clip text never becomes markup
    label->setText(text);
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, color);
    label->setPalette(colours);
    return label;
}

void makeSelectable(QLabel *label)
{
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The I-beam cursor shows that the text can be selected.
    label->setCursor(Qt::IBeamCursor);
}

} // namespace ferrow::PreviewLabel
