/*
 * Lays out a colour clip. The layout leaves its left margin empty, and paintEvent draws the swatch
 * there at the widget's full height. The value rows from PreviewDetail::colorRows fill the column
 * beside the swatch, each a small tertiary-coloured label over a selectable monospaced value.
 */
#include "PreviewColorView.h"

#include "PreviewDetail.h"
#include "PreviewLabel.h"
#include "Typography.h"

#include "store/Graphemes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace ferrow {

namespace {

constexpr int kSwatchWidth = 240;
constexpr int kSpacing = 22;

} // namespace

PreviewColorView::PreviewColorView(const ClipColor &color, const QString &text, const Palette &palette,
                                   QWidget *parent)
    : QWidget(parent), m_color(color), m_palette(palette)
{
    auto *layout = new QHBoxLayout(this);
    // The swatch is painted in the left margin.
    layout->setContentsMargins(kSwatchWidth + kSpacing, 0, 0, 0);
    auto *rows = new QVBoxLayout;
    rows->setSpacing(12);
    for (const auto &[label, value] : PreviewDetail::colorRows(color, text)) {
        auto *row = new QVBoxLayout;
        row->setSpacing(2);
        row->addWidget(PreviewLabel::make(label, Typography::font(10, QFont::DemiBold), palette.textTertiary(), this));
        // Shows at most 200 grapheme clusters of each value; the COPIED AS text is the one value
        // that can run long.
        QLabel *shown = PreviewLabel::make(Graphemes::prefix(value, 200).toString(),
                                           Typography::font(14, QFont::Normal, Typography::Design::monospaced),
                                           palette.textPrimary(), this);
        PreviewLabel::makeSelectable(shown);
        row->addWidget(shown);
        rows->addLayout(row);
    }
    // The stretches push the rows to the top and the column to the left instead of spreading them
    // over the area.
    rows->addStretch(1);
    layout->addLayout(rows);
    layout->addStretch(1);
}

void PreviewColorView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_palette.ink(0.06, 0.07), 1));
    painter.setBrush(QColor::fromRgbF(float(m_color.red), float(m_color.green), float(m_color.blue),
                                      float(m_color.alpha)));
    // The half-pixel inset keeps the 1-pixel border inside the 240-wide swatch rect. The fill
    // keeps the colour's own alpha, so a translucent colour lets the background show through.
    painter.drawRoundedRect(QRectF(0, 0, kSwatchWidth, height()).adjusted(0.5, 0.5, -0.5, -0.5), 13.5, 13.5);
}

} // namespace ferrow
