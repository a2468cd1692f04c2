/*
 * Chooses what an empty grid says and paints it. message looks first at whether a search is
 * active, then at the filter's case, and returns a symbol, title and detail. paint measures the
 * whole stack of symbol, title and detail, then draws it top-down so that it is centred in the
 * given area.
 */
#include "EmptyGridState.h"

#include "KeyGlyphs.h"
#include "KindBadge.h"
#include "SymbolIcon.h"
#include "TextFit.h"
#include "Typography.h"

#include "app/PanelModel.h"
#include "store/Graphemes.h"

#include <QFontMetricsF>
#include <QPainter>

namespace ferrow {

EmptyGridState::Message EmptyGridState::message(const PanelModel &model)
{
    const PanelFilter filter = model.filter();
    const QString filterTitle = model.title(filter).toLower();
    // Searching takes priority over the filter. With the all filter and the search text abc, the
    // detail reads Nothing matches “abc”.; under any other filter it begins with No and the
    // lowercased filter title.
    if (model.isSearching()) {
        const QString prefix = filter.which == PanelFilter::Case::all ? QStringLiteral("Nothing")
                                                                      : QStringLiteral("No ") + filterTitle;
        return {QStringLiteral("magnifyingglass"), QStringLiteral("No matches"),
                prefix + QStringLiteral(" matches “") + model.searchText() + QStringLiteral("”.")};
    }
    switch (filter.which) {
    case PanelFilter::Case::folder:
        return {QStringLiteral("rectangle.stack"), QStringLiteral("This pinboard is empty"),
                QStringLiteral("Right-click any clip and choose Move to Pinboard.")};
    case PanelFilter::Case::pinned:
        return {QStringLiteral("pin"), QStringLiteral("No pinned clips"),
                QStringLiteral("Press ") + KeyGlyphs::command(QStringLiteral("P")) +
                    QStringLiteral(" on a clip to keep it here.")};
    case PanelFilter::Case::all:
        return {QStringLiteral("doc.on.clipboard"), QStringLiteral("Nothing copied yet"),
                QStringLiteral("Copy anything and it shows up here.")};
    // Kind filters leave the switch to share the generic message below, with the symbol taken from
    // the kind's badge.
    case PanelFilter::Case::kind: break;
    }
    return {KindBadge::symbol(filter.kindValue), QStringLiteral("No ") + filterTitle + QStringLiteral(" yet"),
            QStringLiteral("They appear here as soon as you copy one.")};
}

void EmptyGridState::paint(QPainter &painter, const QRectF &area, const Message &message, const Palette &palette)
{
    const double symbolSide = SymbolIcon::boxSide(30);
    const QFont titleFont = Typography::font(15, QFont::DemiBold);
    const double titleHeight = QFontMetricsF(titleFont).height();
    // The detail carries search text as typed; it is cut, never allowed to grow the stack.
    const TextFit::Style detailStyle{Typography::font(12.5), palette.textSecondary(), 3, 0, 1, false,
                                     Qt::AlignHCenter | Qt::AlignTop};
    // The detail column is at most 340 px wide and otherwise keeps 16 px clear on each side of the
    // area.
    const double detailWidth = std::min(340.0, area.width() - 32);
    // Cutting by graphemes rather than code units keeps a combined character or emoji whole at the
    // cut.
    const QString detail = Graphemes::prefix(message.detail, 400).toString();
    const double detailHeight = TextFit::height(detail, detailWidth, detailStyle);
    // The two 10-px gaps must match the advances made while drawing; starting half the total above
    // the centre is what centres the stack.
    const double total = symbolSide + 10 + titleHeight + 10 + detailHeight;
    double y = area.center().y() - total / 2;
    SymbolIcon::paint(painter, QRectF(area.center().x() - symbolSide / 2, y, symbolSide, symbolSide), message.symbol,
                      30, SymbolIcon::Weight::regular, palette.textTertiary());
    y += symbolSide + 10;
    painter.setFont(titleFont);
    painter.setPen(palette.textPrimary());
    painter.drawText(QRectF(area.left(), y, area.width(), titleHeight), Qt::AlignHCenter | Qt::AlignVCenter,
                     message.title);
    y += titleHeight + 10;
    TextFit::draw(painter, QRectF(area.center().x() - detailWidth / 2, y, detailWidth, detailHeight), detail,
                  detailStyle);
}

} // namespace ferrow
