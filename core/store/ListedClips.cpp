#include "ListedClips.h"

#include "db/Connection.h"
#include "db/Statement.h"
#include "store/SqlLists.h"

#include <QHash>

#include <algorithm>

namespace ferrow {

namespace {

// What tells one state of a live clip from another: every edit of a clip moves its update
// time (EditStamp), or its sequence when a copy again bumps it; pushing it clears only
// `dirty`, and a pinboard's removal clears only `folderID`. Integers, and one text joined
// by SQLite, so a row's key costs one allocation and no decoding.
const QString kKeyColumns = QStringLiteral(
    "id || '|' || updatedAt || '|' || coalesce(folderID, ''), sequence, dirty, pinned, folderID IS NULL, id");

QByteArray keyOf(const Statement &row)
{
    QByteArray key = row.blob(0);
    const qint64 numbers[] = {row.integer(1), row.integer(2), row.integer(3), row.integer(4)};
    key.append(reinterpret_cast<const char *>(numbers), sizeof numbers);
    return key;
}

// Past this many missing rows one read of the whole list is cheaper than lists of ids.
constexpr qsizetype kWholeListBeyond = 50;

// How far ahead in the last list a key is looked for. A change moves a list by a few rows
// (a copy on top, a delete or a prune below); a clip that moved further, a copy again of
// an old clip, is read once more, which is always correct.
constexpr qsizetype kLookAhead = 8;

// The keys of the rows the selection picks, each with its position in the last list or -1
// when it is to be read. Both lists are in the selection's order, so the keys are matched
// by walking them side by side rather than through a table of every key per change.
struct Walk {
    QList<QByteArray> keys;
    QList<qsizetype> reused;
    QStringList missing;
};

Walk walkKeys(Connection &db, const ListedClips::Selection &selection, const QList<QByteArray> &last)
{
    Walk walk;
    Statement statement(db, QStringLiteral("SELECT %1 FROM item %2").arg(kKeyColumns, selection.sql));
    selection.bind(statement);
    qsizetype next = 0;
    while (statement.step()) {
        walk.keys << keyOf(statement);
        const QByteArray &key = walk.keys.last();
        qsizetype found = -1;
        for (qsizetype i = next; i < std::min(last.size(), next + kLookAhead) && found < 0; ++i) {
            if (last[i] == key)
                found = i;
        }
        walk.reused << found;
        if (found >= 0)
            next = found + 1;
        else
            walk.missing << statement.text(5);
    }
    return walk;
}

QHash<QString, ListedRows::Row> readMissing(Connection &db, const ListedClips::Selection &selection,
                                            const QStringList &missing)
{
    QHash<QString, ListedRows::Row> fresh;
    const auto keep = [&fresh](QList<ListedRows::Row> rows) {
        for (ListedRows::Row &row : rows) {
            const QString id = row.item.id;
            fresh.insert(id, std::move(row));
        }
    };
    if (missing.size() > kWholeListBeyond) {
        Statement statement(db, QStringLiteral("SELECT %1 FROM item %2").arg(ListedRows::columns(), selection.sql));
        selection.bind(statement);
        keep(ListedRows::readAll(db, statement));
        return fresh;
    }
    SqlLists::forEachChunk(missing, [&](const QStringList &chunk) {
        Statement statement(db, QStringLiteral("SELECT %1 FROM item WHERE id IN (%2)")
                                    .arg(ListedRows::columns(), SqlLists::placeholders(chunk.size())));
        for (qsizetype i = 0; i < chunk.size(); ++i)
            statement.bind(int(i + 1), chunk[i]);
        keep(ListedRows::readAll(db, statement));
    });
    return fresh;
}

} // namespace

ListedClips ListedClips::read(Connection &db, const Selection &selection, const ListedClips &last)
{
    const Walk walk = walkKeys(db, selection, last.keys);
    const QHash<QString, ListedRows::Row> fresh = readMissing(db, selection, walk.missing);

    // A row read whole is of the same snapshot as its key; a key seen before stands for the
    // very row read with it.
    ListedClips value;
    value.keys = walk.keys;
    value.items.reserve(walk.keys.size());
    value.kinds.reserve(walk.keys.size());
    qsizetype nextMissing = 0;
    for (const qsizetype position : walk.reused) {
        if (position >= 0) {
            const ClipboardItem &item = last.items.at(position);
            value.items << item;
            value.kinds.insert(item.id, last.kinds.value(item.id));
            if (last.excerpts.contains(item.id))
                value.excerpts.insert(item.id);
            continue;
        }
        const ListedRows::Row row = fresh.value(walk.missing.at(nextMissing++));
        value.items << row.item;
        value.kinds.insert(row.item.id, row.kind);
        if (row.excerpt)
            value.excerpts.insert(row.item.id);
    }
    return value;
}

ListedClips ListedClips::Fetch::operator()(Connection &db) const
{
    *m_last = read(db, m_selection, *m_last);
    return *m_last;
}

} // namespace ferrow
