#pragma once

#include <QString>

namespace ferrow {

// Which live clips a listing or a search considers: all of them, the pinned ones, or those
// filed in one pinboard (its id, compared exactly). A value; equal when case and id are.
struct ClipScope {
    enum class Case { all, pinned, folder };

    Case which = Case::all;
    QString folderID; // meaningful for Case::folder only

    static ClipScope all() { return {}; }
    static ClipScope pinned() { return {Case::pinned, {}}; }
    static ClipScope folder(QString id) { return {Case::folder, std::move(id)}; }

    friend bool operator==(const ClipScope &a, const ClipScope &b)
    {
        return a.which == b.which && (a.which != Case::folder || a.folderID == b.folderID);
    }
};

} // namespace ferrow
