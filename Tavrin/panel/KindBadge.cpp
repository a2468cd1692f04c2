/*
 * Holds two stateless painters: KindBadge draws a clip kind's tinted symbol and its label, and
 * KeyHint draws a key cap followed by a caption. Each width() returns the same value its paint()
 * returns, so callers can lay out before painting. The fonts and gaps in each pair must therefore
 * stay identical.
 */
#include "KindBadge.h"

#include "SymbolIcon.h"
#include "Typography.h"

#include "app/PanelFilter.h"

#include <QFontMetricsF>
#include <QPainter>

namespace ferrow {

QString KindBadge::symbol(ClipKind kind)
{
    // Taking the symbol from PanelFilter keeps badges and filter chips showing the same symbol for
    // a kind.
    return PanelFilter::kindSymbol(kind);
}

QString KindBadge::label(ClipKind kind)
{
    switch (kind) {
    case ClipKind::Text: return QStringLiteral("Text");
    case ClipKind::Link: return QStringLiteral("Link");
    case ClipKind::Email: return QStringLiteral("Email");
    case ClipKind::Color: return QStringLiteral("Color");
    case ClipKind::Code: return QStringLiteral("Code");
    case ClipKind::Number: return QStringLiteral("Number");
    case ClipKind::Image: return QStringLiteral("Image");
    case ClipKind::Files: return QStringLiteral("Files");
    }
    // Reached only for a value outside the enumerators, which yields an empty label.
    return {};
}

double KindBadge::width(ClipKind kind)
{
    const QFontMetricsF metrics(Typography::font(11, QFont::DemiBold));
    // Equals paint's return: symbol box, a 4-pixel gap, then the label's advance.
    return SymbolIcon::boxSide(10) + 4 + metrics.horizontalAdvance(label(kind));
}

double KindBadge::paint(QPainter &painter, const QRectF &box, ClipKind kind, const Palette &palette)
{
    const double side = SymbolIcon::boxSide(10);
    // The symbol is centred vertically in the box and tinted per kind, while the label uses the
    // secondary text colour.
    SymbolIcon::paint(painter, QRectF(box.left(), box.center().y() - side / 2, side, side), symbol(kind), 10,
                      SymbolIcon::Weight::bold, palette.tint(kind));
    const QFont font = Typography::font(11, QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(palette.textSecondary());
    const double textWidth = QFontMetricsF(font).horizontalAdvance(label(kind));
    // One pixel of slack keeps the measured text from being clipped at its right edge.
    painter.drawText(QRectF(box.left() + side + 4, box.top(), textWidth + 1, box.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, label(kind));
    return side + 4 + textWidth;
}

namespace {

double capWidth(const QString &key)
{
    const QFontMetricsF metrics(Typography::font(10.5, QFont::DemiBold, Typography::Design::rounded));
    // A cap is never narrower than 18, so one narrow key sits in a square; otherwise it adds 5
    // pixels each side. For example, an advance of 6 gives 18, and an advance of 20 gives 30.
    return std::max(18.0, metrics.horizontalAdvance(key) + 10);
}

} // namespace

double KeyHint::width(const QString &key, const QString &label)
{
    return capWidth(key) + 5 + QFontMetricsF(Typography::font(11.5)).horizontalAdvance(label);
}

double KeyHint::paint(QPainter &painter, QPointF leftCentre, const QString &key, const QString &label,
                      const Palette &palette)
{
    const double cap = capWidth(key);
    const QRectF capRect(leftCentre.x(), leftCentre.y() - 9, cap, 18);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.ink(0.09, 0.06));
    painter.drawRoundedRect(capRect, 4, 4);
    painter.setFont(Typography::font(10.5, QFont::DemiBold, Typography::Design::rounded));
    painter.setPen(palette.textSecondary());
    painter.drawText(capRect, Qt::AlignCenter, key);
    const QFont captionFont = Typography::font(11.5);
    const double captionWidth = QFontMetricsF(captionFont).horizontalAdvance(label);
    painter.setFont(captionFont);
    painter.setPen(palette.textTertiary());
    // The caption box starts 4 above the cap's top (y-9), at y-13, and is 26 high, so its centre
    // is y again and the caption lines up with the key.
    painter.drawText(QRectF(capRect.right() + 5, capRect.top() - 4, captionWidth + 1, 26),
                     Qt::AlignLeft | Qt::AlignVCenter, label);
    // Matches KeyHint::width for the same key and label.
    return cap + 5 + captionWidth;
}

} // namespace ferrow
