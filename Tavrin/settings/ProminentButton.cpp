/*
 * Draws a primary push button as an accent-coloured rounded rectangle with its label in the
 * highlighted-text colour, sized to the text plus fixed padding. sizeHint and paintEvent share the
 * padding and radius constants. The hover attribute set at construction is what makes the button
 * repaint on entering and leaving, so the underMouse lightening shows.
 */
#include "settings/ProminentButton.h"

#include "settings/FocusRing.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace ferrow {

namespace {

constexpr int kPaddingX = 14;
constexpr int kPaddingY = 6;
constexpr double kRadius = 6;

} // namespace

ProminentButton::ProminentButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
{
    // It is neither auto-default nor default, so Return in a dialog does not press it on its own.
    setAutoDefault(false);
    setDefault(false);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    QFont font = this->font();
    font.setWeight(QFont::DemiBold);
    setFont(font);
}

QSize ProminentButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Example: a label 60 pixels wide in a font 16 pixels high gives 88 by 28.
    return {metrics.horizontalAdvance(text()) + 2 * kPaddingX, metrics.height() + 2 * kPaddingY};
}

void ProminentButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &colors = palette();
    QColor fill = colors.color(QPalette::Active, QPalette::Highlight);
    QColor ink = colors.color(QPalette::Active, QPalette::HighlightedText);
    if (!isEnabled()) {
        // Disabled takes precedence over pressed and hovered: the fill fades to 35% and the text
        // to 70% instead of changing shade.
        fill.setAlphaF(0.35f);
        ink.setAlphaF(0.7f);
    } else if (isDown()) {
        fill = fill.darker(118);
    } else if (underMouse()) {
        fill = fill.lighter(108);
    }
    // The 1.5-pixel inset keeps the antialiased edge inside the widget and leaves room for the
    // focus ring, which is drawn on the full rect with a radius one larger.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    QPainterPath shape;
    shape.addRoundedRect(box, kRadius, kRadius);
    painter.fillPath(shape, fill);
    // The keyboard's place, drawn outside the fill so the label stays legible.
    if (hasFocus() && isEnabled())
        FocusRing::paint(painter, rect(), colors, kRadius + 1, 0.55f);
    painter.setPen(ink);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
}

} // namespace ferrow
