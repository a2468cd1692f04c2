#pragma once

#include "db/DatabaseWriter.h"
#include "support/Failure.h"

#include <QString>

#include <functional>
#include <memory>

namespace ferrow {

class ItemRepository;
class FolderRepository;
class SyncStateRepository;

// The opened and fully migrated history database. A cheap handle: copies share one
// DatabaseWriter, which closes when the last copy goes. Safe to share between threads
// (the main thread and the sync engine's worker use the same object).
class AppDatabase final {
public:
    // The data folder cannot be located, or the database file cannot be created 0600.
    // (Folder errors are PrivateFolder::Failure.)
    class Failure : public ferrow::Failure {
    public:
        using ferrow::Failure::Failure;
    };

    using KeepGoing = std::function<bool()>;

    // ~/.local/share/Ferrow (XDG data home), created when missing, mode 0700.
    static QString defaultDirectory();
    // "ferrow.sqlite" in defaultDirectory(), opened as a pool and migrated. A file made
    // before it could give free pages back is rebuilt first, once (HistoryFileRebuild):
    // seconds for a large history. `keepGoing` is asked as that runs; false stops it, and
    // the file opens as it was, to be rebuilt at the next start.
    static AppDatabase onDisk(const KeepGoing &keepGoing = {});
    // Same in the given folder, created like defaultDirectory().
    static AppDatabase onDisk(const QString &directory, const KeepGoing &keepGoing = {});
    // A new, empty, private in-memory database, migrated.
    static AppDatabase inMemory();

    // Runs every pending migration on writer; throws its error, and no object results.
    explicit AppDatabase(std::shared_ptr<DatabaseWriter> writer);

    DatabaseWriter &writer() const noexcept { return *m_writer; }

    // New repository handles on this database (defined beside the repositories).
    ItemRepository items() const;
    FolderRepository folders() const;
    SyncStateRepository syncState() const;

    static inline const QString fileName = QStringLiteral("ferrow.sqlite");

    // Creates the file at `path` readable by its owner alone (0600), or narrows an existing
    // one: SQLite creates files 0644 and gives its -wal and -shm files the main file's mode.
    static void preparePrivateFile(const QString &path);

private:
    std::shared_ptr<DatabaseWriter> m_writer;
};

} // namespace ferrow
