#include "DuplicateMerge.h"

#include "db/Statement.h"
#include "store/EditStamp.h"
#include "store/ItemRows.h"
#include "store/SqlLists.h"

#include <QList>

#include <utility>

namespace ferrow::DuplicateMerge {
namespace {

struct Group {
    QString contentType;
    QString contentHash;
};

struct Row {
    qint64 rowid;
    ClipboardItem item;
};

const QString groupQuery = QStringLiteral("SELECT contentType, contentHash FROM item\n"
                                          "WHERE deletedAt IS NULL AND contentType IN ('text', 'richText')");
const QString groupTail = QStringLiteral(" GROUP BY contentType, contentHash HAVING count(*) > 1");

void readGroups(Statement &statement, QList<Group> &groups)
{
    while (statement.step())
        groups.append({statement.text(0), statement.text(1)});
}

QList<Group> findGroups(Connection &db, const std::optional<QSet<QString>> &hashes)
{
    QList<Group> groups;
    if (!hashes) {
        Statement statement(db, groupQuery + groupTail);
        readGroups(statement, groups);
        return groups;
    }
    // A group is found whole by any chunk that holds its hash, and each hash sits in one chunk.
    SqlLists::forEachChunk(QList<QString>(hashes->cbegin(), hashes->cend()), [&](const QList<QString> &chunk) {
        QString sql = groupQuery + QStringLiteral(" AND contentHash IN (%1)").arg(SqlLists::placeholders(chunk.size()))
            + groupTail;
        sql.replace(QStringLiteral("FROM item"), QStringLiteral("FROM item INDEXED BY item_on_contentHash"));
        Statement statement(db, sql);
        for (qsizetype i = 0; i < chunk.size(); ++i)
            statement.bind(int(i + 1), chunk[i]);
        readGroups(statement, groups);
    });
    return groups;
}

QList<Row> liveRows(Connection &db, const Group &group)
{
    // By hash index, not by walking every live clip through (deletedAt, sequence).
    Statement statement(db, QStringLiteral("SELECT rowid, %1 FROM item INDEXED BY item_on_contentHash"
                                           " WHERE deletedAt IS NULL AND contentType = ? AND contentHash = ?"
                                           " ORDER BY id ASC")
                                .arg(ItemRows::columns()));
    statement.bindAll(group.contentType, group.contentHash);
    QList<Row> rows;
    while (statement.step())
        rows.append({statement.integer(0), ItemRows::read(statement, 1)});
    return rows;
}

// The survivor with what it inherits from the others, and the index of the row whose
// place (largest sequence) it takes.
std::pair<ClipboardItem, qsizetype> mergedSurvivor(const QList<Row> &rows)
{
    ClipboardItem survivor = rows.first().item;
    qsizetype newest = 0;
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const ClipboardItem &other = rows[i].item;
        survivor.pinned = survivor.pinned || other.pinned;
        if (other.sequence > rows[newest].item.sequence)
            newest = i;
        if (!survivor.folderID)
            survivor.folderID = other.folderID;
        if (!survivor.sourceAppName)
            survivor.sourceAppName = other.sourceAppName;
        if (!survivor.sourceAppBundleID)
            survivor.sourceAppBundleID = other.sourceAppBundleID;
        if (!survivor.blobPath)
            survivor.blobPath = other.blobPath;
    }
    survivor.sequence = rows[newest].item.sequence;
    return {survivor, newest};
}

// Stamped as any local edit: a row stamped ahead of this clock still loses to its tombstone.
ClipboardItem asTombstone(ClipboardItem item, Timestamp now)
{
    item.deletedAt = now;
    item.updatedAt = EditStamp::after(item.updatedAt, now);
    item.text.reset();
    item.blobPath.reset();
    item.dirty = true;
    return item;
}

// The survivor takes the newest row's place, its sequence and, so the full-text index keeps
// listing clips in display order, its rowid; the newest row, now a tombstone without text,
// takes the survivor's old place whole. Keeping its own sequence at the old rowid would
// pair a new sequence with an old rowid, and a pull reviving it would put a live clip
// where search stops reading.
void swapPlaces(Connection &db, const Row &survivorRow, const ClipboardItem &survivor, const Row &newestRow,
                ClipboardItem newestTombstone)
{
    newestTombstone.sequence = survivorRow.item.sequence;
    db.execute(QStringLiteral("DELETE FROM item WHERE id IN (?, ?)"), survivor.id, newestTombstone.id);
    ItemRows::insert(db, survivor, newestRow.rowid);
    ItemRows::insert(db, newestTombstone, survivorRow.rowid);
}

qint64 mergeGroup(Connection &db, const QList<Row> &rows, Timestamp now)
{
    auto [survivor, newest] = mergedSurvivor(rows);
    const ClipboardItem &stored = rows.first().item;
    if (survivor.pinned != stored.pinned || survivor.folderID != stored.folderID) {
        survivor.updatedAt = EditStamp::after(stored.updatedAt, now);
        survivor.dirty = true;
    }
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const ClipboardItem tombstone = asTombstone(rows[i].item, now);
        if (i == newest)
            swapPlaces(db, rows.first(), survivor, rows[i], tombstone);
        else
            ItemRows::update(db, tombstone);
    }
    if (newest == 0 && survivor != stored)
        ItemRows::update(db, survivor);
    return rows.size() - 1;
}

} // namespace

qint64 collapseDuplicates(Connection &db, const std::optional<QSet<QString>> &hashes)
{
    if (hashes && hashes->isEmpty())
        return 0;
    const QList<Group> groups = findGroups(db, hashes);
    const Timestamp now = Timestamp::now();
    qint64 count = 0;
    for (const Group &group : groups) {
        const QList<Row> rows = liveRows(db, group);
        if (rows.size() >= 2)
            count += mergeGroup(db, rows, now);
    }
    return count;
}

} // namespace ferrow::DuplicateMerge
