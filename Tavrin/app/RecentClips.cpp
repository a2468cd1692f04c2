#include "RecentClips.h"

#include "db/Connection.h"
#include "db/Statement.h"
#include "store/ItemRows.h"
#include "store/SqlLists.h"

namespace ferrow {

namespace {

const QString kNewest = QStringLiteral(" FROM item WHERE deletedAt IS NULL ORDER BY sequence DESC LIMIT ?");

// Every column in field order, with NULL in place of the two that can be large.
QString keyColumns()
{
    QStringList names;
    for (const QLatin1String column : ClipboardItem::allColumns) {
        const bool large = column == ClipboardItem::Columns::text || column == ClipboardItem::Columns::filePaths;
        names << (large ? QStringLiteral("NULL") : QString(column));
    }
    return names.join(QStringLiteral(", "));
}

// Past this many missing rows one read of the whole list is cheaper than lists of ids.
constexpr qsizetype kWholeListBeyond = 50;

} // namespace

RecentClips RecentClips::Fetch::operator()(Connection &db) const
{
    static const QString keysSql = QStringLiteral("SELECT ") + keyColumns() + kNewest;
    static const QString wholeSql = QStringLiteral("SELECT ") + ItemRows::columns() + kNewest;

    RecentClips value;
    value.keys = ItemRows::select(db, keysSql, m_limit);
    QStringList missing;
    for (const ClipboardItem &key : std::as_const(value.keys)) {
        const auto last = m_last->constFind(key.id);
        if (last == m_last->cend() || !(last->key == key))
            missing << key.id;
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

    QHash<QString, Entry> next;
    next.reserve(value.keys.size());
    value.items.reserve(value.keys.size());
    for (const ClipboardItem &key : std::as_const(value.keys)) {
        const auto read = fresh.constFind(key.id);
        // A row read whole is of the same snapshot as its key, so it is the newer of the two.
        const ClipboardItem item = read != fresh.cend() ? *read : m_last->value(key.id).item;
        value.items << item;
        next.insert(key.id, Entry{key, item});
    }
    *m_last = std::move(next);
    return value;
}

} // namespace ferrow
