/*
 * Paints a fixed-size row of circles, one per page. The current one is in the highlight colour and
 * the rest are in the text colour at 30% opacity. setCurrent repaints only when the index changes.
 */
#include "settings/PageDots.h"

#include <QPainter>

namespace ferrow {

PageDots::PageDots(int count, QWidget *parent) : QWidget(parent), m_count(count)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PageDots::setCurrent(int index)
{
    if (index == m_current)
        return;
    m_current = index;
    update();
}

QSize PageDots::sizeHint() const
{
    // Width for count 4: 4*7 + 3*6 = 46. A count of 0 gives width 0.
    return {m_count * kDiameter + std::max(0, m_count - 1) * kGap, kDiameter};
}

void PageDots::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor other = palette().color(QPalette::WindowText);
    other.setAlphaF(0.3f);
    // Dots are centred vertically when the widget is taller than one diameter.
    const int top = (height() - kDiameter) / 2;
    for (int i = 0; i < m_count; ++i) {
        painter.setBrush(i == m_current ? palette().color(QPalette::Highlight) : other);
        painter.drawEllipse(QRect(i * (kDiameter + kGap), top, kDiameter, kDiameter));
    }
}

} // namespace ferrow
