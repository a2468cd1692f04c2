/*
 * Reads and writes the sync marks in row 1 of syncState through the AppDatabase writer. Each
 * member call is an access of its own, while the static setters run inside a caller's write so a
 * page and its cursor commit together. The readers share readColumn, which turns any failure into
 * an absent value. reset and detachFromAccount share one statement that clears the marks.
 */
#include "SyncStateRepository.h"

#include "db/Connection.h"
#include "db/Statement.h"
#include "store/FolderRepository.h"
#include "store/ItemRepository.h"
#include "support/Log.h"

#include <exception>

namespace ferrow {
namespace {

// Shared by reset and detachFromAccount so both clear exactly the same columns.
const QString resetStatement = QStringLiteral(
    "UPDATE syncState SET lastPulledAt = NULL, lastPulledCursor = NULL, lastFolderCursor = NULL WHERE id = 1");

} // namespace

SyncStateRepository AppDatabase::syncState() const
{
    return SyncStateRepository(*this);
}

SyncStateRepository::SyncStateRepository(AppDatabase database)
    : m_database(std::move(database))
{
}

template<typename T>
std::optional<T> SyncStateRepository::readColumn(const QString &sql) const
{
    try {
        return m_database.writer().read([&](Connection &db) -> std::optional<T> {
            Statement statement(db, sql);
            // A missing row 1 reads as absent, the same as a NULL column.
            if (!statement.step())
                return std::nullopt;
            // Chosen at compile time: Timestamp reads a timestamp, and any other T reads the
            // column as text.
            if constexpr (std::is_same_v<T, Timestamp>)
                return statement.optionalTimestamp(0);
            else
                return statement.optionalText(0);
        });
    } catch (const std::exception &error) {
        // The error is logged and swallowed, so a caller cannot tell a failed read from an empty
        // mark.
        qCWarning(log::sync) << "Reading the sync state failed:" << error.what();
        return std::nullopt;
    }
}

std::optional<Timestamp> SyncStateRepository::lastPulledAt() const
{
    return readColumn<Timestamp>(QStringLiteral("SELECT lastPulledAt FROM syncState WHERE id = 1"));
}

std::optional<QString> SyncStateRepository::lastPulledCursor() const
{
    return readColumn<QString>(QStringLiteral("SELECT lastPulledCursor FROM syncState WHERE id = 1"));
}

std::optional<QString> SyncStateRepository::lastFolderCursor() const
{
    return readColumn<QString>(QStringLiteral("SELECT lastFolderCursor FROM syncState WHERE id = 1"));
}

void SyncStateRepository::setLastFolderCursor(const QString &cursor) const
{
    m_database.writer().write([&](Connection &db) { setLastFolderCursor(db, cursor); });
}

void SyncStateRepository::setLastPulledAt(Timestamp pulledAt, const std::optional<QString> &rawCursor) const
{
    m_database.writer().write([&](Connection &db) { setLastPulledAt(db, pulledAt, rawCursor); });
}

void SyncStateRepository::setLastFolderCursor(Connection &db, const QString &cursor)
{
    db.execute(QStringLiteral("UPDATE syncState SET lastFolderCursor = ? WHERE id = 1"), cursor);
}

void SyncStateRepository::setLastPulledAt(Connection &db, Timestamp pulledAt, const std::optional<QString> &rawCursor)
{
    // lastSyncedAt takes the clock at write time rather than pulledAt, so it can differ from
    // lastPulledAt.
    db.execute(QStringLiteral("UPDATE syncState\nSET lastPulledAt = ?, lastSyncedAt = ?,"
                              " lastPulledCursor = coalesce(?, lastPulledCursor)\nWHERE id = 1"),
               pulledAt, Timestamp::now(), rawCursor);
}

void SyncStateRepository::reset() const
{
    m_database.writer().write([](Connection &db) { db.execute(resetStatement); });
}

void SyncStateRepository::detachFromAccount() const
{
    m_database.writer().write([](Connection &db) {
        // The reset and both markings run in one write access.
        db.execute(resetStatement);
        // Deleted rows and clips of other content types keep their current dirty flag.
        db.execute(QStringLiteral(
            "UPDATE item SET dirty = 1 WHERE deletedAt IS NULL AND contentType IN ('text', 'richText')"));
        db.execute(QStringLiteral("UPDATE folder SET dirty = 1 WHERE deletedAt IS NULL"));
    });
}

} // namespace ferrow
