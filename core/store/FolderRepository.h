#pragma once

#include "db/ValueObservation.h"
#include "store/AppDatabase.h"
#include "store/Folder.h"
#include "store/PushedRow.h"
#include "store/StoredIds.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace ferrow {

// Reads and writes of table "folder": the pinboards. A cheap value over one AppDatabase,
// like ItemRepository; every operation is one access on the caller's thread and writes
// roll back as a whole when they throw. Rows are never removed: deletion leaves a
// tombstone for sync.
class FolderRepository {
public:
    explicit FolderRepository(AppDatabase database);

    // A new live pinboard after the last live one, dirty, with a new lower-case id.
    Folder create(const QString &name) const;
    // Live pinboards by ascending sortOrder.
    QList<Folder> all() const;
    ValueObservation<QList<Folder>> observeAll() const;
    // The changed row, or nothing when no row has exactly this id (tombstones are renamed too).
    std::optional<Folder> rename(const QString &id, const QString &name) const;

    // Soft delete ("delete" is a keyword). Its live clips and its dirty clip tombstones
    // leave it, stamped and dirty; clean tombstones only lose the pinboard id, so a clip
    // pruned on this device never reaches the others as a deletion.
    void remove(const QString &id) const;

    // Gives each listed pinboard its list position; unknown ids change nothing.
    void reorder(const QStringList &ids) const;

    // --- sync ---
    QList<Folder> dirtyFolders() const;
    // Clears the flag of rows still at the pushed updatedAt; none: no transaction.
    void markClean(const QList<PushedRow> &pushed) const;
    // Newer-wins: inserted when unknown, replaced when NewerWins says so and it differs;
    // stored clean.
    bool applyFromServer(const Folder &pulled) const;
    // The same inside the caller's write; `folders` is StoredIds::read of "folder": a
    // pinboard stored with an id in another case is the same pinboard and keeps its id.
    static bool applyFromServer(Connection &db, const Folder &pulled, const StoredIds &folders);

private:
    AppDatabase m_database;
};

} // namespace ferrow
