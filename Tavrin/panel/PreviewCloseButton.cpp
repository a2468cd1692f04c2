/*
 * Paints the card's close button on its own: a fixed 24-point faint circle with a bold cross on
 * it, with colours taken from the context's palette at each paint.
 */
#include "PreviewCloseButton.h"

#include "PanelContext.h"
#include "SymbolIcon.h"

#include <QPainter>

namespace ferrow {

PreviewCloseButton::PreviewCloseButton(PanelContext &context, QWidget *parent)
    : QAbstractButton(parent), m_context(context)
{
    setFixedSize(24, 24);
    // Never takes focus by click or Tab, so pressing it leaves keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Close preview"));
}

void PreviewCloseButton::paintEvent(QPaintEvent *)
{
    const Palette palette = m_context.palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.ink(0.06, 0.05));
    painter.drawEllipse(QRectF(rect()));
    SymbolIcon::paint(painter, QRectF(rect()), QStringLiteral("xmark"), 11, SymbolIcon::Weight::bold,
                      palette.textSecondary());
}

} // namespace ferrow
