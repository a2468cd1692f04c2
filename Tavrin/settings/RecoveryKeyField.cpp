/*
 * A plain-text editor for entering a recovery key. It paints its own focus ring over the viewport
 * after the normal painting. It also repaints the whole viewport whenever focus arrives or leaves,
 * so the ring appears and disappears at once.
 */
#include "settings/RecoveryKeyField.h"

#include "settings/FocusRing.h"

#include <QFontDatabase>
#include <QPainter>

namespace ferrow {

RecoveryKeyField::RecoveryKeyField(QWidget *parent) : QPlainTextEdit(parent)
{
    setPlaceholderText(QStringLiteral("XXXX-XXXX-XXXX-..."));
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setTabChangesFocus(true);
    // Three text lines plus 12 pixels of room. Example: a line spacing of 17 gives a height of 63.
    setFixedHeight(fontMetrics().lineSpacing() * 3 + 12);
}

void RecoveryKeyField::paintEvent(QPaintEvent *event)
{
    QPlainTextEdit::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(viewport());
    // Painted after the base class, so the ring lies on top of the text.
    FocusRing::paint(painter, viewport()->rect(), palette(), 0);
}

// The ring runs along the whole edge, which the field's own repaints (its caret) leave out.
void RecoveryKeyField::focusInEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusInEvent(event);
    viewport()->update();
}

void RecoveryKeyField::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    viewport()->update();
}

} // namespace ferrow
