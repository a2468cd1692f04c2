/*
 * Holds the non-virtual part of the panel model: trimming the search text and the chip and
 * pinboard names and symbols. Every name lookup reads the subclass's folderList(), so the results
 * follow the pinboards as listed at the moment of the call.
 */
#include "PanelModel.h"

namespace ferrow {

QStringView PanelModel::searchQuery(QStringView text)
{
    // Space separators include non-breaking and other Unicode spaces; line breaks are not in this
    // category.
    auto isHorizontal = [](QChar ch) { return ch == u'\t' || ch.category() == QChar::Separator_Space; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isHorizontal(text[start]))
        ++start;
    while (end > start && isHorizontal(text[end - 1]))
        --end;
    // A view into the caller's text, valid only while that text lives. For example "\t foo\n "
    // gives "foo\n": the trailing space goes, and the line break stops the trim.
    return text.sliced(start, end - start);
}

QString PanelModel::title(const PanelFilter &filter) const
{
    switch (filter.which) {
    case PanelFilter::Case::all:
        return QStringLiteral("All");
    case PanelFilter::Case::pinned:
        return QStringLiteral("Pinned");
    case PanelFilter::Case::folder:
        for (const Folder &folder : folderList()) {
            if (folder.id == filter.folderID)
                return folder.name;
        }
        // A pinboard no longer listed falls back to this generic name.
        return QStringLiteral("Pinboard");
    case PanelFilter::Case::kind:
        // Only kind filters reach the switch below, which names them by kindValue.
        break;
    }
    switch (filter.kindValue) {
    case ClipKind::Text: return QStringLiteral("Text");
    case ClipKind::Link: return QStringLiteral("Links");
    case ClipKind::Email: return QStringLiteral("Email");
    case ClipKind::Color: return QStringLiteral("Colors");
    case ClipKind::Code: return QStringLiteral("Code");
    case ClipKind::Number: return QStringLiteral("Number");
    case ClipKind::Image: return QStringLiteral("Images");
    case ClipKind::Files: return QStringLiteral("Files");
    }
    return {};
}

QString PanelModel::symbol(const PanelFilter &filter) const
{
    switch (filter.which) {
    case PanelFilter::Case::all: return QStringLiteral("square.grid.2x2");
    case PanelFilter::Case::pinned: return QStringLiteral("pin");
    case PanelFilter::Case::folder: return QStringLiteral("rectangle.stack");
    case PanelFilter::Case::kind: break;
    }
    // Kind filters share their symbol with the tiles' badges.
    return PanelFilter::kindSymbol(filter.kindValue);
}

std::optional<QString> PanelModel::folderName(const ClipboardItem &item) const
{
    if (!item.folderID)
        return std::nullopt;
    for (const Folder &folder : folderList()) {
        if (folder.id == *item.folderID)
            return folder.name;
    }
    // Nothing both for an unfiled clip and for one whose pinboard is not in the current list.
    return std::nullopt;
}

} // namespace ferrow
