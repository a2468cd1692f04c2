#include "RecentClips.h"

#include "db/Connection.h"
#include "db/Statement.h"
#include "store/ItemRows.h"
#include "store/SqlLists.h"

namespace ferrow {

namespace {

// What tells one state of a live clip in the list from another: every edit of a clip
// moves its update time (EditStamp), or its sequence when a copy again bumps it; pushing
// it clears only `dirty`, and a pinboard's removal clears only `folderID`. Integers, and
// one text joined by SQLite, so a row's key costs one allocation and no decoding.
const QString kKeysSql = QStringLiteral(
    "SELECT id || '|' || updatedAt || '|' || coalesce(folderID, ''), sequence, dirty, pinned, folderID IS NULL, id"
    " FROM item WHERE deletedAt IS NULL ORDER BY sequence DESC LIMIT ?");

QByteArray keyOf(const Statement &row)
{
    QByteArray key = row.blob(0);
    const qint64 numbers[] = {row.integer(1), row.integer(2), row.integer(3), row.integer(4)};
    key.append(reinterpret_cast<const char *>(numbers), sizeof numbers);
    return key;
}

// Past this many missing rows one read of the whole list is cheaper than lists of ids.
constexpr qsizetype kWholeListBeyond = 50;

} // namespace

RecentClips RecentClips::Fetch::operator()(Connection &db) const
{
    static const QString wholeSql = QStringLiteral("SELECT ") + ItemRows::columns()
        + QStringLiteral(" FROM item WHERE deletedAt IS NULL ORDER BY sequence DESC LIMIT ?");

    QList<QByteArray> keys;
    QHash<QByteArray, QString> idsOfMissing;
    QStringList missing;
    {
        Statement statement(db, kKeysSql);
        statement.bind(1, m_limit);
        while (statement.step()) {
            keys << keyOf(statement);
            if (!m_last->contains(keys.last())) {
                missing << statement.text(5);
                idsOfMissing.insert(keys.last(), missing.last());
            }
        }
    }

    QHash<QString, ClipboardItem> fresh;
    if (missing.size() > kWholeListBeyond) {
        for (const ClipboardItem &item : ItemRows::select(db, wholeSql, m_limit))
            fresh.insert(item.id, item);
    } else {
        SqlLists::forEachChunk(missing, [&](const QStringList &chunk) {
            Statement statement(db, QStringLiteral("SELECT %1 FROM item WHERE id IN (%2)")
                                        .arg(ItemRows::columns(), SqlLists::placeholders(chunk.size())));
            for (qsizetype i = 0; i < chunk.size(); ++i)
                statement.bind(int(i + 1), chunk[i]);
            for (const ClipboardItem &item : ItemRows::readAll(statement))
                fresh.insert(item.id, item);
        });
    }

    RecentClips value;
    QHash<QByteArray, ClipboardItem> next;
    next.reserve(keys.size());
    value.items.reserve(keys.size());
    for (const QByteArray &key : std::as_const(keys)) {
        const auto last = m_last->constFind(key);
        // A row read whole is of the same snapshot as its key; a key seen before stands
        // for the very row read with it.
        const ClipboardItem item = last != m_last->cend() ? *last : fresh.value(idsOfMissing.value(key));
        value.items << item;
        const qint32 size = qint32(key.size()); // sized, so no two lists of keys join alike
        value.keys.append(reinterpret_cast<const char *>(&size), sizeof size);
        value.keys += key;
        next.insert(key, item);
    }
    *m_last = std::move(next);
    return value;
}

} // namespace ferrow
