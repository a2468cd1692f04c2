#pragma once

#include <QHash>
#include <QString>
#include <QStringView>

namespace ferrow {

class Connection;

// Ids are compared without regard to case wherever a peer's row meets a stored one: peers
// and the server write them lower-case, while an older history may hold upper-case ones.
// Reads, once, the stored ids of one table that are not lower-case (normally none), so
// each lookup stays an exact match on the primary key.
class StoredIds {
public:
    // `table` is "item" or "folder". Inside the caller's access. A scan of the id index:
    // once per page, never per row.
    static StoredIds read(Connection &db, QStringView table);
    // For a single row: only `id` as given and in upper case are looked up (two index
    // probes), which covers the ids older builds wrote, though not mixed case.
    static StoredIds probe(Connection &db, QStringView table, const QString &id);

    // The id as stored for a row with this id in any case; the lower-case form when no
    // stored id differs from it only in case.
    QString stored(const QString &id) const;

private:
    QHash<QString, QString> m_byLowerCase;
};

} // namespace ferrow
