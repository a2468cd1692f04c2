#pragma once

#include "store/ClipKind.h"
#include "store/ClipboardItem.h"

#include <QList>
#include <QString>

namespace ferrow {

// What the history panel lists. Equal when case and payload are equal; never stored.
struct PanelFilter {
    enum class Case { all, pinned, kind, folder };

    Case which = Case::all;
    ClipKind kindValue = ClipKind::Text; // meaningful for Case::kind only
    QString folderID;                    // meaningful for Case::folder only

    static PanelFilter all() { return {}; }
    static PanelFilter pinned() { return PanelFilter{Case::pinned, ClipKind::Text, {}}; }
    static PanelFilter kind(ClipKind k) { return PanelFilter{Case::kind, k, {}}; }
    static PanelFilter folder(QString id) { return PanelFilter{Case::folder, ClipKind::Text, std::move(id)}; }

    // The chips of the filter bar, which the Tab cycle starts from.
    static const QList<PanelFilter> &builtIn();

    // The symbol name of a kind, shared by its filter chip and its tiles' badges.
    static QString kindSymbol(ClipKind kind);

    // Whether the clip is listed under this filter. `kindOf` gives a clip's kind; it is
    // asked only by a kind filter, since classifying costs more than the other tests.
    template <typename KindOf>
    bool admits(const ClipboardItem &item, const KindOf &kindOf) const
    {
        switch (which) {
        case Case::all:
            return true;
        case Case::pinned:
            return item.pinned;
        case Case::folder:
            return item.folderID && *item.folderID == folderID;
        case Case::kind:
            return admitsKind(kindOf(item));
        }
        return false;
    }
    // The text chip also lists e-mail addresses and numbers.
    bool admitsKind(ClipKind k) const
    {
        return kindValue == ClipKind::Text ? (k == ClipKind::Text || k == ClipKind::Email || k == ClipKind::Number)
                                           : k == kindValue;
    }

    friend bool operator==(const PanelFilter &a, const PanelFilter &b)
    {
        if (a.which != b.which)
            return false;
        if (a.which == Case::kind)
            return a.kindValue == b.kindValue;
        if (a.which == Case::folder)
            return a.folderID == b.folderID;
        return true;
    }
};

} // namespace ferrow
