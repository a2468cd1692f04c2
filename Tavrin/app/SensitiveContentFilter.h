#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace ferrow {

class Pasteboard;

// The capture filter: a copy is never recorded when the clipboard carries a marker type
// that programs set on confidential or throw-away content, or when it comes from an
// application on the user's ignore list. A value; the ignore-list editor replaces it whole.
struct SensitiveContentFilter {
    QSet<QString> ignoredBundleIDs;

    // The four marker types other programs know by these names, in test order, then
    // the one password managers on Linux set.
    static const QStringList forbiddenTypes;

    bool shouldCapture(const Pasteboard &pasteboard, const std::optional<QString> &sourceBundleID) const;
    // The same decision over the clipboard's type list; no list at all passes the marker test.
    bool shouldCapture(const std::optional<QStringList> &types, const std::optional<QString> &sourceBundleID) const;
};

} // namespace ferrow
