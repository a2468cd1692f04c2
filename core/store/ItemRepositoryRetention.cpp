#include "ItemRepository.h"

#include "db/Connection.h"
#include "db/Statement.h"
#include "store/EditStamp.h"
#include "store/SqlLists.h"
#include "support/Log.h"

#include <QDateTime>

#include <algorithm>
#include <limits>

namespace ferrow {
namespace {

// Clips created before this time go. The cutoff moves back n calendar days in the local
// time zone; a date the calendar cannot give, or one outside the four-digit years of the
// stored date form, is no cutoff at all: the comparison would be meaningless.
std::optional<Timestamp> cutoffDaysAgo(qint64 days)
{
    const QDateTime cutoff = QDateTime::currentDateTime().addDays(-days);
    if (!cutoff.isValid())
        return std::nullopt;
    const int year = cutoff.toUTC().date().year();
    if (year < 1 || year > 9999)
        return std::nullopt;
    return Timestamp::fromDateTime(cutoff);
}

QStringList selectIds(Connection &db, const QString &sql, const auto &argument)
{
    Statement statement(db, sql);
    statement.bind(1, argument);
    QStringList ids;
    while (statement.step())
        ids << statement.text(0);
    return ids;
}

// Clips retention may drop: live, unpinned and not filed in a live pinboard. Like pinned
// clips, filed ones neither count towards a limit nor go; a clip whose pinboard is gone
// is loose again.
const QString kPrunable = QStringLiteral(
    "deletedAt IS NULL AND pinned = 0"
    " AND (folderID IS NULL OR folderID NOT IN (SELECT id FROM folder WHERE deletedAt IS NULL))");

// A negative count only comes from a hand-edited settings file; read literally it would
// drop every unpinned clip.
bool prunesAnything(const RetentionPolicy &policy)
{
    if (policy.kind() == RetentionPolicy::Kind::unlimited)
        return false;
    if (policy.count() < 0) {
        qCWarning(log::store) << "Retention skipped: negative count" << policy.count();
        return false;
    }
    return true;
}

} // namespace

QStringList ItemRepository::prune(const RetentionPolicy &policy) const
{
    if (!prunesAnything(policy))
        return {};
    if (policy.kind() == RetentionPolicy::Kind::itemCount) {
        return m_database.writer().write([&](Connection &db) {
            return tombstone(selectIds(db,
                                       QStringLiteral("SELECT id FROM item\nWHERE %1\nORDER BY sequence DESC\nLIMIT -1 OFFSET ?")
                                           .arg(kPrunable),
                                       policy.count()),
                             db);
        });
    }
    const auto cutoff = cutoffDaysAgo(policy.count());
    if (!cutoff) {
        qCWarning(log::store) << "Retention skipped: no cutoff date for" << policy.count() << "days";
        return {};
    }
    return m_database.writer().write([&](Connection &db) {
        return tombstone(selectIds(db,
                                   QStringLiteral("SELECT id FROM item\nWHERE %1 AND createdAt < ?").arg(kPrunable),
                                   *cutoff),
                         db);
    });
}

QString ItemRepository::candidateColumns()
{
    return QStringLiteral("id, CASE WHEN text IS NULL THEN 0 ELSE byteSize END");
}

ItemRepository::Selection ItemRepository::selectWithin(Statement &candidates, BatchLimit limit)
{
    Selection selection;
    while (candidates.step()) {
        const qint64 bytes = candidates.integer(1);
        if (!selection.ids.isEmpty() && bytes > 0 && selection.textBytes + bytes > limit.textBytes) {
            selection.full = true;
            return selection;
        }
        selection.ids << candidates.text(0);
        selection.textBytes += bytes;
    }
    selection.full = selection.ids.size() >= limit.clips;
    return selection;
}

qint64 ItemRepository::pruneInBatches(const RetentionPolicy &policy, BatchLimit limit,
                                      const std::function<bool()> &keepGoing,
                                      const std::function<void(const PruneBatch &)> &onBatch) const
{
    if (!prunesAnything(policy))
        return 0;
    limit.clips = std::max<qint64>(limit.clips, 1);
    // Each batch takes the oldest of the clips the policy drops at that moment: clips
    // captured between batches push older ones out, as one prune run later would.
    const auto oldestPrunable = [&limit](Connection &db, const QString &condition, const auto &bound) {
        Statement candidates(db, QStringLiteral("SELECT %1 FROM item\nWHERE %2 AND %3\nORDER BY sequence ASC LIMIT ?")
                                     .arg(candidateColumns(), kPrunable, condition));
        candidates.bind(1, bound).bind(2, limit.clips);
        return selectWithin(candidates, limit);
    };
    std::function<Selection(Connection &)> select;
    if (policy.kind() == RetentionPolicy::Kind::itemCount) {
        // The clips after the n newest are those older than the n-th newest: a bound the
        // (deletedAt, sequence) index finds in n steps, so no batch sorts the whole rest.
        select = [&](Connection &db) -> Selection {
            std::optional<qint64> below;
            if (policy.count() > 0) {
                Statement newest(db, QStringLiteral("SELECT sequence FROM item\nWHERE %1\nORDER BY sequence DESC\nLIMIT 1 OFFSET ?")
                                            .arg(kPrunable));
                newest.bind(1, qint64(policy.count() - 1));
                if (!newest.step())
                    return {};
                below = newest.integer(0);
            }
            return oldestPrunable(db, QStringLiteral("sequence < ?"),
                                  below.value_or(std::numeric_limits<qint64>::max()));
        };
    } else {
        const auto cutoff = cutoffDaysAgo(policy.count());
        if (!cutoff) {
            qCWarning(log::store) << "Retention skipped: no cutoff date for" << policy.count() << "days";
            return 0;
        }
        select = [&, cutoff = *cutoff](Connection &db) {
            return oldestPrunable(db, QStringLiteral("createdAt < ?"), cutoff);
        };
    }
    qint64 total = 0;
    while (keepGoing()) {
        bool full = false;
        PruneBatch batch = m_database.writer().write([&](Connection &db) {
            const Selection selection = select(db);
            full = selection.full;
            return PruneBatch{selection.ids.size(), tombstone(selection.ids, db), selection.textBytes};
        });
        if (batch.pruned == 0)
            break;
        total += batch.pruned;
        onBatch(batch);
        if (!full)
            break;
    }
    return total;
}

bool ItemRepository::anythingToPrune(const RetentionPolicy &policy) const
{
    if (policy.kind() == RetentionPolicy::Kind::unlimited || policy.count() < 0)
        return false;
    if (policy.kind() == RetentionPolicy::Kind::itemCount) {
        return m_database.writer().read([&](Connection &db) {
            Statement beyond(db, QStringLiteral("SELECT 1 FROM item\nWHERE %1\nORDER BY sequence DESC\nLIMIT 1 OFFSET ?")
                                     .arg(kPrunable));
            beyond.bind(1, policy.count());
            return beyond.step();
        });
    }
    const auto cutoff = cutoffDaysAgo(policy.count());
    if (!cutoff)
        return false;
    return m_database.writer().read([&](Connection &db) {
        Statement older(db, QStringLiteral("SELECT 1 FROM item\nWHERE %1 AND createdAt < ?\nLIMIT 1").arg(kPrunable));
        older.bind(1, *cutoff);
        return older.step();
    });
}

QSet<QString> ItemRepository::referencedBlobNames() const
{
    return m_database.writer().read([](Connection &db) {
        QSet<QString> names;
        Statement statement(db, QStringLiteral("SELECT blobPath FROM item WHERE deletedAt IS NULL AND blobPath IS NOT NULL"));
        while (statement.step())
            names.insert(statement.text(0));
        return names;
    });
}

// Unlike a user's delete, retention clears the blob name too and leaves `dirty` alone:
// a clip already pushed stays clean, so pruning never deletes it on other devices.
QStringList ItemRepository::tombstone(const QStringList &ids, Connection &db)
{
    QStringList blobNames;
    if (ids.isEmpty())
        return blobNames;
    const Timestamp now = Timestamp::now();
    SqlLists::forEachChunk(ids, [&](const QStringList &chunk) {
        const QString list = SqlLists::placeholders(chunk.size());
        Statement names(db, QStringLiteral("SELECT blobPath FROM item WHERE id IN (%1) AND blobPath IS NOT NULL").arg(list));
        for (qsizetype i = 0; i < chunk.size(); ++i)
            names.bind(int(i + 1), chunk[i]);
        while (names.step())
            blobNames << names.text(0);

        Statement update(db, QStringLiteral("UPDATE item SET deletedAt = ?, updatedAt = %1, text = NULL, blobPath = NULL\n"
                                            "WHERE id IN (%2)")
                                 .arg(EditStamp::sql(), list));
        update.bind(1, now).bind(2, now);
        for (qsizetype i = 0; i < chunk.size(); ++i)
            update.bind(int(i + 3), chunk[i]);
        update.run();
    });
    return blobNames;
}

} // namespace ferrow
