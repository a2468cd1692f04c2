#pragma once

#include "store/AppDatabase.h"
#include "support/Timestamp.h"

#include <QString>

#include <optional>

namespace ferrow {

class Connection;

// How far sync has pulled: the single row (id 1) of table "syncState". A cheap value over
// one AppDatabase; each operation is one access of its own on the caller's thread.
// The readers never throw: a database error, a missing row and NULL all read as nothing,
// which at worst makes the next pull start from the beginning.
class SyncStateRepository {
public:
    explicit SyncStateRepository(AppDatabase database);

    std::optional<Timestamp> lastPulledAt() const;
    std::optional<QString> lastPulledCursor() const;
    std::optional<QString> lastFolderCursor() const;

    void setLastFolderCursor(const QString &cursor) const;
    // Replaces lastPulledAt (also by an earlier date) and lastSyncedAt (now); an absent
    // cursor keeps the stored one.
    void setLastPulledAt(Timestamp pulledAt, const std::optional<QString> &rawCursor) const;
    // The two writers inside the caller's write, for a sync step that applies a page and
    // moves its cursor in one transaction.
    static void setLastFolderCursor(Connection &db, const QString &cursor);
    static void setLastPulledAt(Connection &db, Timestamp pulledAt, const std::optional<QString> &rawCursor);
    // Clears the three marks; lastSyncedAt stays.
    void reset() const;
    // Sign-out: reset(), and every live text clip and live pinboard becomes dirty so the
    // next account receives the whole local text history. updatedAt is not touched.
    void detachFromAccount() const;

private:
    template<typename T>
    std::optional<T> readColumn(const QString &sql) const;

    AppDatabase m_database;
};

} // namespace ferrow
