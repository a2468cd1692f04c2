#include "RecentClips.h"

#include "db/Connection.h"
#include "db/Statement.h"
#include "store/ClipClassifier.h"
#include "store/ItemRows.h"
#include "store/SqlLists.h"
#include "support/GraphemeBreaks.h"

#include <QHash>

#include <algorithm>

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

// How far ahead in the last list a key is looked for. A change moves the list by a few
// rows (a copy on top, a delete or a prune below); a clip that moved further, a copy
// again of an old clip, is read whole once more, which is always correct.
constexpr qsizetype kLookAhead = 8;

// A row as the list keeps it: its kind from the whole text, then the text cut to the
// excerpt (a copy of its own, so the whole text is freed; never half a surrogate pair).
struct Kept {
    ClipboardItem item;
    ClipKind kind = ClipKind::Text;
    bool excerpt = false;
};

Kept keep(ClipboardItem item)
{
    const ClipKind kind = ClipClassifier::kind(item);
    if (!item.text || item.text->size() <= RecentClips::kExcerptLength)
        return {std::move(item), kind};
    const qsizetype length = GraphemeBreaks::pairSafeLength(*item.text, RecentClips::kExcerptLength);
    item.text = QString(item.text->constData(), length);
    return {std::move(item), kind, true};
}

} // namespace

RecentClips RecentClips::Fetch::operator()(Connection &db) const
{
    static const QString wholeSql = QStringLiteral("SELECT ") + ItemRows::columns()
        + QStringLiteral(" FROM item WHERE deletedAt IS NULL ORDER BY sequence DESC LIMIT ?");

    // Both lists are in sequence order, so the keys are matched by walking them side by
    // side rather than through a table of 500 keys per change.
    RecentClips value;
    QList<qsizetype> reused; // the position in the last list, or -1 when read whole
    QStringList missing;
    {
        Statement statement(db, kKeysSql);
        statement.bind(1, m_limit);
        qsizetype next = 0;
        const QList<QByteArray> &last = m_last->keys;
        while (statement.step()) {
            value.keys << keyOf(statement);
            const QByteArray &key = value.keys.last();
            qsizetype found = -1;
            for (qsizetype i = next; i < std::min(last.size(), next + kLookAhead) && found < 0; ++i) {
                if (last[i] == key)
                    found = i;
            }
            reused << found;
            if (found >= 0)
                next = found + 1;
            else
                missing << statement.text(5);
        }
    }

    QHash<QString, Kept> fresh;
    if (missing.size() > kWholeListBeyond) {
        for (ClipboardItem &item : ItemRows::select(db, wholeSql, m_limit)) {
            const QString id = item.id;
            fresh.insert(id, keep(std::move(item)));
        }
    } else {
        SqlLists::forEachChunk(missing, [&](const QStringList &chunk) {
            Statement statement(db, QStringLiteral("SELECT %1 FROM item WHERE id IN (%2)")
                                        .arg(ItemRows::columns(), SqlLists::placeholders(chunk.size())));
            for (qsizetype i = 0; i < chunk.size(); ++i)
                statement.bind(int(i + 1), chunk[i]);
            for (ClipboardItem &item : ItemRows::readAll(statement)) {
                const QString id = item.id;
                fresh.insert(id, keep(std::move(item)));
            }
        });
    }

    // A row read whole is of the same snapshot as its key; a key seen before stands for
    // the very row read with it.
    value.items.reserve(value.keys.size());
    value.kinds.reserve(value.keys.size());
    qsizetype nextMissing = 0;
    for (const qsizetype position : std::as_const(reused)) {
        if (position >= 0) {
            value.items << m_last->items.at(position);
            value.kinds << m_last->kinds.at(position);
            if (m_last->excerpts.contains(value.items.last().id))
                value.excerpts.insert(value.items.last().id);
            continue;
        }
        const Kept kept = fresh.value(missing.at(nextMissing++));
        value.items << kept.item;
        value.kinds << kept.kind;
        if (kept.excerpt)
            value.excerpts.insert(kept.item.id);
    }
    *m_last = value;
    return value;
}

} // namespace ferrow
