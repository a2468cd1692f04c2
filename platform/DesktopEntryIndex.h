#pragma once

#include "platform/DesktopEntry.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace ferrow {

// The desktop entries under $XDG_DATA_HOME/applications and $XDG_DATA_DIRS/*/applications,
// earlier folders winning, as the Desktop Entry spec orders them. Ids that other programs
// report are only ever looked up here; they never become file paths, and Exec is not read.
class DesktopEntryIndex {
public:
    static DesktopEntryIndex load();
    static DesktopEntryIndex load(const QStringList &applicationDirs);

    std::optional<DesktopEntry> entry(const QString &id) const;
    // The entry a window belongs to, from its hints (any may be empty): an application id
    // the window names itself, then WM_CLASS class and instance against StartupWMClass and
    // file ids (case-insensitively, as window managers match them).
    std::optional<DesktopEntry> match(const QString &applicationID, const QString &wmClass,
                                      const QString &wmInstance) const;
    int size() const { return int(m_entries.size()); }
    // Every entry, in no particular order (the settings' application picker lists them).
    QList<DesktopEntry> entries() const { return m_entries.values(); }

private:
    void add(const QString &id, const QString &path);

    QHash<QString, DesktopEntry> m_entries;
    QHash<QString, QString> m_byWMClass; // lower-cased StartupWMClass -> id
    QHash<QString, QString> m_byLowerID; // lower-cased id and its last dotted part -> id
};

} // namespace ferrow
