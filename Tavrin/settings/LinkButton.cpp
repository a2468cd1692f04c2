/*
 * Turns a push button into a flat, link-coloured one that never acts as a default button, and
 * paints a rounded focus ring over it while it holds keyboard focus.
 */
#include "settings/LinkButton.h"

#include "settings/FocusRing.h"

#include <QPainter>

namespace ferrow {

namespace {

constexpr double kRingRadius = 4;

} // namespace

LinkButton::LinkButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
{
    setAutoDefault(false);
    setDefault(false);
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    QPalette colors = palette();
    // The label takes the palette's link colour because a flat button draws its text in
    // ButtonText.
    colors.setColor(QPalette::ButtonText, colors.color(QPalette::Link));
    setPalette(colors);
}

void LinkButton::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(this);
    FocusRing::paint(painter, rect(), palette(), kRingRadius);
}

} // namespace ferrow
