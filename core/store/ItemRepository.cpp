#include "ItemRepository.h"

#include "db/Connection.h"
#include "db/Statement.h"
#include "store/BlobStore.h"
#include "store/EditStamp.h"
#include "store/FullTextIndex.h"
#include "store/ItemRows.h"

#include <QChar>

#include <atomic>
#include <memory>
#include <utility>

namespace ferrow {
namespace {

// Text and rich text are one content (rich text is hashed by its plain text); an image
// or a file list is only ever the same as one of its own type, so a text that happens
// to read "files:/x" never stands in for the file list of /x.
QStringList matchingTypes(ContentType type)
{
    if (type == ContentType::Text || type == ContentType::RichText)
        return {ContentTypes::rawValue(ContentType::Text), ContentTypes::rawValue(ContentType::RichText)};
    return {ContentTypes::rawValue(type), ContentTypes::rawValue(type)};
}

// By hash index: left to itself the planner walks (deletedAt, sequence) for the ORDER BY,
// which reads every live clip (50 ms at 100,000).
std::optional<ClipboardItem> liveDuplicate(Connection &db, const ClipboardItem &item)
{
    const QStringList types = matchingTypes(item.contentType);
    const auto rows = ItemRows::select(db,
                                       QStringLiteral("SELECT %1 FROM item INDEXED BY item_on_contentHash"
                                                      " WHERE contentHash = ? AND deletedAt IS NULL"
                                                      " AND contentType IN (?, ?) ORDER BY sequence DESC LIMIT 1")
                                           .arg(ItemRows::columns()),
                                       item.contentHash, types[0], types[1]);
    return rows.isEmpty() ? std::nullopt : std::optional(rows.first());
}

} // namespace

ItemRepository AppDatabase::items() const
{
    return ItemRepository(*this);
}

ItemRepository::ItemRepository(AppDatabase database)
    : m_database(std::move(database))
{
}

qint64 ItemRepository::nextSequence(Connection &db)
{
    Statement statement(db, QStringLiteral("SELECT coalesce(max(sequence), 0) + 1 FROM item"));
    if (!statement.step())
        return 1;
    return statement.optionalInteger(0).value_or(1);
}

namespace {

const QString editStamp = EditStamp::sql();

// Whether the clip's row is among the newest inPlaceBumpWindow rowids.
bool nearTheTop(Connection &db, const QString &id)
{
    Statement statement(db, QStringLiteral("SELECT rowid >= (SELECT max(rowid) FROM item) - ? FROM item WHERE id = ?"));
    statement.bindAll(ItemRepository::inPlaceBumpWindow, id);
    return statement.step() && statement.boolean(0);
}

// A bump leaves text and rowid alone, so the full-text index has nothing to do.
void bumpInPlace(Connection &db, const ClipboardItem &item)
{
    db.execute(QStringLiteral("UPDATE item SET sequence = ?, createdAt = ?, updatedAt = ?, sourceAppBundleID = ?,"
                              " sourceAppName = ?, dirty = 1 WHERE id = ?"),
               item.sequence, item.createdAt, item.updatedAt, item.sourceAppBundleID, item.sourceAppName, item.id);
}

} // namespace

ClipboardItem ItemRepository::capture(const ClipboardItem &item) const
{
    return m_database.writer().write([&](Connection &db) {
        const qint64 sequence = nextSequence(db);
        if (auto existing = liveDuplicate(db, item)) {
            existing->sequence = sequence;
            existing->createdAt = item.createdAt;
            existing->updatedAt = EditStamp::after(existing->updatedAt, item.updatedAt);
            existing->sourceAppBundleID = item.sourceAppBundleID;
            existing->sourceAppName = item.sourceAppName;
            existing->dirty = true;
            if (nearTheTop(db, existing->id))
                bumpInPlace(db, *existing);
            else
                ItemRows::rewriteAsNewest(db, *existing);
            return *existing;
        }
        ClipboardItem inserted = item;
        inserted.sequence = sequence;
        ItemRows::insert(db, inserted);
        return inserted;
    });
}

ValueObservation<quint64> ItemRepository::observeLocalChanges() const
{
    // Preparing the two empty reads is enough for the observation to learn both tables;
    // the counter makes every fetch a new value, so no burst of commits goes unreported.
    auto fetches = std::make_shared<std::atomic<quint64>>(0);
    return ValueObservation<quint64>([fetches](Connection &db) {
        Statement(db, QStringLiteral("SELECT 1 FROM item LIMIT 0")).step();
        Statement(db, QStringLiteral("SELECT 1 FROM folder LIMIT 0")).step();
        return ++*fetches;
    });
}

std::optional<ClipboardItem> ItemRepository::setPinned(bool pinned, const QString &id) const
{
    return m_database.writer().write([&](Connection &db) -> std::optional<ClipboardItem> {
        if (db.execute(QStringLiteral("UPDATE item SET pinned = ?, dirty = 1, updatedAt = %1 WHERE id = ?").arg(editStamp),
                       pinned, Timestamp::now(), id)
            == 0)
            return std::nullopt;
        return ItemRows::fetch(db, id);
    });
}

std::optional<ClipboardItem> ItemRepository::move(const QString &id, const std::optional<QString> &folderID) const
{
    return m_database.writer().write([&](Connection &db) -> std::optional<ClipboardItem> {
        if (db.execute(QStringLiteral("UPDATE item SET folderID = ?, dirty = 1, updatedAt = %1 WHERE id = ?").arg(editStamp),
                       folderID, Timestamp::now(), id)
            == 0)
            return std::nullopt;
        return ItemRows::fetch(db, id);
    });
}

namespace {

// The tombstones a delete or a clear makes of the clips `where` selects, with the deletion
// time and the edit's time bound to the first two parameters. They keep their file names
// for the blob sweep.
QString tombstonesOf(const QString &where)
{
    return QStringLiteral("UPDATE item SET deletedAt = ?, updatedAt = %1, text = NULL, dirty = 1 WHERE ").arg(editStamp)
        + where;
}

// Returns the blob name the tombstone keeps, if the row exists.
std::optional<QString> softDelete(Connection &db, const QString &id)
{
    const auto row = ItemRows::fetch(db, id);
    if (!row)
        return std::nullopt;
    const Timestamp now = Timestamp::now();
    db.execute(tombstonesOf(QStringLiteral("id = ?")), now, now, id);
    return row->blobPath;
}

} // namespace

void ItemRepository::remove(const QString &id) const
{
    m_database.writer().write([&](Connection &db) { softDelete(db, id); });
}

void ItemRepository::remove(const QString &id, const BlobStore &blobs) const
{
    // The file goes only after the tombstone is committed; a failed write throws first.
    const auto blobPath = m_database.writer().write([&](Connection &db) { return softDelete(db, id); });
    if (blobPath)
        blobs.remove(*blobPath);
}

namespace {

qint64 countOf(Connection &db, const QString &sql)
{
    Statement statement(db, sql);
    statement.step();
    return statement.integer(0);
}

// Whether clearing the rows `cleared` selects is cheaper with the index rebuilt than with
// the trigger un-indexing each clip. Measured: un-indexing or indexing a typical clip costs
// about as much as the rebuild's scan over 100 rows; un-indexing costs in proportion to the
// text, the rebuild does not for the clips it clears.
bool rebuildPays(Connection &db, const QString &cleared)
{
    const qint64 clearing = countOf(db, QStringLiteral("SELECT count(*) FROM item WHERE ") + cleared);
    const qint64 keeping = countOf(db, QStringLiteral("SELECT count(*) FROM item WHERE deletedAt IS NULL")) - clearing;
    return clearing > keeping + countOf(db, QStringLiteral("SELECT count(*) FROM item")) / 100;
}

QString clearable(bool keepPinned)
{
    return keepPinned ? QStringLiteral("deletedAt IS NULL AND pinned = 0") : QStringLiteral("deletedAt IS NULL");
}

// Clears what `cleared` selects in the caller's write, with the index rebuilt when that is
// cheaper. Returns the number of clips cleared.
qint64 clearInOneWrite(Connection &db, const QString &cleared, Timestamp now)
{
    qint64 count = 0;
    const auto clear = [&] { count = db.execute(tombstonesOf(cleared), now, now); };
    if (rebuildPays(db, cleared))
        FullTextIndex::rebuildAfter(db, clear);
    else
        clear();
    return count;
}

} // namespace

void ItemRepository::clearAll(bool keepPinned) const
{
    m_database.writer().write([&](Connection &db) { clearInOneWrite(db, clearable(keepPinned), Timestamp::now()); });
}

qint64 ItemRepository::clearUpTo(bool keepPinned, qint64 newestSequence) const
{
    const QString cleared = clearable(keepPinned) + QStringLiteral(" AND sequence <= %1").arg(newestSequence);
    return m_database.writer().write([&](Connection &db) { return clearInOneWrite(db, cleared, Timestamp::now()); });
}

qint64 ItemRepository::newestSequence() const
{
    return m_database.writer().read([](Connection &db) { return nextSequence(db) - 1; });
}

qint64 ItemRepository::count() const
{
    return m_database.writer().read([](Connection &db) {
        Statement statement(db, QStringLiteral("SELECT count(*) FROM item WHERE deletedAt IS NULL"));
        statement.step();
        return statement.integer(0);
    });
}

std::optional<ClipboardItem> ItemRepository::item(const QString &id) const
{
    return m_database.writer().read([&](Connection &db) { return ItemRows::fetch(db, id); });
}

QStringList ItemRepository::orphanedBlobPaths() const
{
    return m_database.writer().read([](Connection &db) {
        Statement statement(db, QStringLiteral("SELECT blobPath FROM item\nWHERE deletedAt IS NOT NULL AND blobPath IS NOT NULL"));
        QStringList names;
        while (statement.step())
            names << statement.text(0);
        return names;
    });
}

void ItemRepository::markDirty(const QString &id) const
{
    m_database.writer().write(
        [&](Connection &db) { db.execute(QStringLiteral("UPDATE item SET dirty = 1 WHERE id = ?"), id); });
}

} // namespace ferrow
