#pragma once

#include "store/ClipKind.h"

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
