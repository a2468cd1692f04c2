/*
 * Shows one line of text in a font that shrinks from its full pixel size in steps of 5% down to
 * the minimum scale, until the text fits the width. Whatever still does not fit is elided at the
 * right.
 */
#include "PreviewNumberView.h"

#include "PreviewLabel.h"

#include <QFontMetricsF>

namespace ferrow {

PreviewNumberView::PreviewNumberView(const QString &text, QFont font, double minimumScale, QWidget *parent)
    : QLabel(parent), m_full(text), m_font(std::move(font)), m_minimumScale(minimumScale)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    PreviewLabel::makeSelectable(this);
}

void PreviewNumberView::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    QFont font = m_font;
    const double base = m_font.pixelSize();
    // The 1e-9 lets the smallest step be tried despite rounding; when nothing fits, the smallest
    // size tried is kept.
    for (double scale = 1; scale >= m_minimumScale - 1e-9; scale -= 0.05) {
        font.setPixelSize(std::max(1, int(base * scale)));
        if (QFontMetricsF(font).horizontalAdvance(m_full) <= width())
            break;
    }
    setFont(font);
    setText(QFontMetricsF(font).elidedText(m_full, Qt::ElideRight, width()));
}

} // namespace ferrow
