/*
 * Implements the pinboard repository over table folder: file-local helpers decode rows in
 * allColumns order and fetch, insert or update one row, and each public method runs them inside
 * one writer read or write. Local edits mark rows dirty and stamp updatedAt through EditStamp so
 * they win newer-wins on other devices. dirtyFolders and markClean serve the push; applyFromServer
 * serves the pull, storing rows clean when NewerWins lets the pulled version replace the local
 * one.
 */
#include "FolderRepository.h"

#include "db/Connection.h"
#include "db/Statement.h"
#include "store/EditStamp.h"
#include "store/NewerWins.h"
#include "store/RecordNotFound.h"
#include "store/SqlLists.h"

#include <QUuid>

namespace ferrow {
namespace {

// Joined once, in allColumns order, as "id, name, sortOrder, …"; read() depends on that order for
// its indices 0 to 6.
const QString columns = [] {
    QStringList names;
    for (const QLatin1String column : Folder::allColumns)
        names << column;
    return names.join(QStringLiteral(", "));
}();

Folder read(const Statement &statement)
{
    Folder folder;
    folder.id = statement.text(0);
    folder.name = statement.text(1);
    folder.sortOrder = statement.integer(2);
    folder.createdAt = statement.timestamp(3);
    folder.updatedAt = statement.timestamp(4);
    folder.deletedAt = statement.optionalTimestamp(5);
    folder.dirty = statement.boolean(6);
    return folder;
}

template<typename... Args>
QList<Folder> select(Connection &db, const QString &sql, const Args &...args)
{
    Statement statement(db, sql);
    statement.bindAll(args...);
    QList<Folder> folders;
    while (statement.step())
        folders.append(read(statement));
    return folders;
}

std::optional<Folder> fetch(Connection &db, const QString &id)
{
    const auto rows = select(db, QStringLiteral("SELECT %1 FROM folder WHERE id = ?").arg(columns), id);
    return rows.isEmpty() ? std::nullopt : std::optional(rows.first());
}

// Built once; seven placeholders match the seven bound fields, in the same order as columns.
void insert(Connection &db, const Folder &f)
{
    static const QString sql = QStringLiteral("INSERT INTO folder (%1) VALUES (%2)")
                                   .arg(columns, SqlLists::placeholders(Folder::allColumns.size()));
    db.execute(sql, f.id, f.name, f.sortOrder, f.createdAt, f.updatedAt, f.deletedAt, f.dirty);
}

// Matches on whereId rather than f.id, so a row's id can be rewritten; no changed row throws
// RecordNotFound, which rolls back the caller's write.
void update(Connection &db, const Folder &f, const QString &whereId)
{
    if (db.execute(QStringLiteral("UPDATE folder SET id = ?, name = ?, sortOrder = ?, createdAt = ?, updatedAt = ?,"
                                  " deletedAt = ?, dirty = ? WHERE id = ?"),
                   f.id, f.name, f.sortOrder, f.createdAt, f.updatedAt, f.deletedAt, f.dirty, whereId)
        == 0)
        throw RecordNotFound(QStringLiteral("folder"), whereId);
}

QList<Folder> liveFolders(Connection &db)
{
    return select(db, QStringLiteral("SELECT %1 FROM folder WHERE deletedAt IS NULL ORDER BY sortOrder ASC").arg(columns));
}

} // namespace

FolderRepository AppDatabase::folders() const
{
    return FolderRepository(*this);
}

FolderRepository::FolderRepository(AppDatabase database)
    : m_database(std::move(database))
{
}

Folder FolderRepository::create(const QString &name) const
{
    return m_database.writer().write([&](Connection &db) {
        // With no live pinboard max() is NULL, so coalesce gives -1 + 1 = 0; live orders 0, 1 and
        // 4 give 5.
        Statement position(db, QStringLiteral("SELECT coalesce(max(sortOrder), -1) + 1 FROM folder WHERE deletedAt IS NULL"));
        const qint64 sortOrder = position.step() ? position.optionalInteger(0).value_or(0) : 0;
        const Timestamp now = Timestamp::now();
        const Folder folder(QUuid::createUuid().toString(QUuid::WithoutBraces), name, sortOrder, now, now,
                            std::nullopt, true);
        insert(db, folder);
        return folder;
    });
}

QList<Folder> FolderRepository::all() const
{
    return m_database.writer().read(liveFolders);
}

ValueObservation<QList<Folder>> FolderRepository::observeAll() const
{
    return ValueObservation<QList<Folder>>(liveFolders);
}

std::optional<Folder> FolderRepository::rename(const QString &id, const QString &name) const
{
    return m_database.writer().write([&](Connection &db) -> std::optional<Folder> {
        // No deletedAt filter, so a tombstone is found and renamed too.
        auto folder = fetch(db, id);
        if (!folder)
            return std::nullopt;
        folder->name = name;
        folder->dirty = true;
        folder->updatedAt = EditStamp::after(folder->updatedAt);
        update(db, *folder, folder->id);
        return folder;
    });
}

void FolderRepository::remove(const QString &id) const
{
    m_database.writer().write([&](Connection &db) {
        const Timestamp now = Timestamp::now();
        // First, live clips and dirty tombstones leave the pinboard, stamped and dirty so the
        // change is pushed; binds now, then id.
        db.execute(QStringLiteral("UPDATE item SET folderID = NULL, updatedAt = %1, dirty = 1"
                                  " WHERE folderID = ? AND (deletedAt IS NULL OR dirty = 1)")
                       .arg(EditStamp::sql()),
                   now, id);
        // Runs after the stamped update, so only clean tombstones still match here; they lose the
        // id without being stamped or marked dirty.
        db.execute(QStringLiteral("UPDATE item SET folderID = NULL WHERE folderID = ?"), id);
        // now is bound twice: once as deletedAt, once as the parameter of EditStamp::sql(); the
        // row stays as a tombstone.
        db.execute(QStringLiteral("UPDATE folder SET deletedAt = ?, updatedAt = %1, dirty = 1 WHERE id = ?")
                       .arg(EditStamp::sql()),
                   now, now, id);
    });
}

void FolderRepository::reorder(const QStringList &ids) const
{
    m_database.writer().write([&](Connection &db) {
        Statement statement(
            db, QStringLiteral("UPDATE folder SET sortOrder = ?, updatedAt = %1, dirty = 1 WHERE id = ?").arg(EditStamp::sql()));
        for (qsizetype i = 0; i < ids.size(); ++i) {
            // Reset before rebinding; each listed id gets its index and its own stamp, while an
            // unknown id updates no row and raises nothing.
            statement.reset();
            statement.bindAll(qint64(i), Timestamp::now(), ids[i]);
            statement.run();
        }
    });
}

QList<Folder> FolderRepository::dirtyFolders() const
{
    return m_database.writer().read(
        [](Connection &db) { return select(db, QStringLiteral("SELECT %1 FROM folder WHERE dirty = 1").arg(columns)); });
}

void FolderRepository::markClean(const QList<PushedRow> &pushed) const
{
    // An empty list returns before any write transaction opens.
    if (pushed.isEmpty())
        return;
    m_database.writer().write([&](Connection &db) { PushedRow::markClean(db, u"folder", pushed); });
}

bool FolderRepository::applyFromServer(const Folder &pulled) const
{
    // A StoredIds probed for this one id, instead of reading the whole table.
    return m_database.writer().write(
        [&](Connection &db) { return applyFromServer(db, pulled, StoredIds::probe(db, u"folder", pulled.id)); });
}

bool FolderRepository::applyFromServer(Connection &db, const Folder &pulled, const StoredIds &folders)
{
    // Lower-case like every stored id, so the next pull of this pinboard finds it; a stored
    // id in another case stays as it is, since clips refer to it.
    Folder stored = pulled;
    stored.id = folders.stored(pulled.id);
    const auto local = fetch(db, stored.id);
    // Pulled rows are stored clean, so they are not pushed back.
    stored.dirty = false;
    if (!local) {
        insert(db, stored);
        return true;
    }
    // The same version again, as this device's own push comes back: nothing to write.
    if (!NewerWins::pulledReplaces(pulled.updatedAt, local->updatedAt, local->dirty) || stored == *local)
        return false;
    // Updates by local->id, so the stored id keeps its case.
    update(db, stored, local->id);
    return true;
}

} // namespace ferrow
