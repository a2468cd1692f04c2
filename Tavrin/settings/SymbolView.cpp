/*
 * Paints a stored icon into a fixed square on every paint. When the widget is disabled, it uses
 * the icon's Disabled mode instead of Normal.
 */
#include "settings/SymbolView.h"

#include <QPainter>

namespace ferrow {

SymbolView::SymbolView(QIcon icon, int size, QWidget *parent) : QWidget(parent), m_icon(std::move(icon)), m_size(size)
{
    // A fixed size, so layouts never stretch or shrink the square.
    setFixedSize(size, size);
}

QSize SymbolView::sizeHint() const
{
    return {m_size, m_size};
}

void SymbolView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    m_icon.paint(&painter, rect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

} // namespace ferrow
