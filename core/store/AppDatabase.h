#pragma once

#include "db/DatabaseWriter.h"
#include "support/Failure.h"

#include <QString>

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

    // ~/.local/share/Ferrow (XDG data home), created when missing, mode 0700.
    static QString defaultDirectory();
    // "ferrow.sqlite" in defaultDirectory(), opened as a pool and migrated.
    static AppDatabase onDisk();
    // Same in the given folder, created like defaultDirectory().
    static AppDatabase onDisk(const QString &directory);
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

private:
    std::shared_ptr<DatabaseWriter> m_writer;
};

} // namespace ferrow
