/*
 * Wraps a given text view in a padded, rounded panel. The constructor moves the view into a layout
 * inset by the padding on every side, and the paint fills the whole widget with the fill colour
 * behind it.
 */
#include "PreviewCodeView.h"

#include "PreviewTextView.h"

#include <QPainter>
#include <QVBoxLayout>

namespace ferrow {

namespace {

constexpr int kPadding = 14;
constexpr double kRadius = 10;

} // namespace

PreviewCodeView::PreviewCodeView(PreviewTextView *text, QColor fill, QWidget *parent)
    : QWidget(parent), m_text(text), m_fill(fill)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    // The panel becomes the view's parent, so the caller can build the view without one.
    m_text->setParent(this);
    layout->addWidget(m_text);
}

void PreviewCodeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    painter.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
}

} // namespace ferrow
