#include "FullTextIndex.h"

#include "db/Connection.h"
#include "db/DatabaseError.h"
#include "db/Statement.h"

#include <sqlite3.h>

namespace ferrow::FullTextIndex {
namespace {

// The index's own default: segments of one level that make an automatic merge start.
constexpr int automaticMergeSegments = 4;

QString textTriggerSql(Connection &db)
{
    Statement trigger(db, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = 'item_fts_update'"));
    if (!trigger.step())
        throw DatabaseError(SQLITE_ERROR, QStringLiteral("the full-text trigger item_fts_update is missing"), trigger.sql());
    return trigger.text(0);
}

} // namespace

void rebuildAfter(Connection &db, const std::function<void()> &edit)
{
    // Dropping and creating a trigger is part of the transaction: a failure anywhere rolls
    // the trigger back with the edit.
    const QString createTrigger = textTriggerSql(db);
    db.execute(QStringLiteral("DROP TRIGGER item_fts_update"));
    edit();
    // Every row again, as the triggers index them: a tombstone adds no word, but the index
    // counts it, and un-indexing one it never counted (a hard delete, or a pull bringing it
    // back) would take its count of rows below zero and leave it unreadable.
    db.execute(QStringLiteral("INSERT INTO item_fts(item_fts) VALUES ('rebuild')"));
    db.executeScript(createTrigger);
}

bool mergeStep(Connection &db, int pages, bool start)
{
    const auto totalChanges = [&] {
        Statement changes(db, QStringLiteral("SELECT total_changes()"));
        changes.step();
        return changes.integer(0);
    };
    const qint64 before = totalChanges();
    // A negative budget merges every segment into one, a positive one goes on with it.
    db.execute(QStringLiteral("INSERT INTO item_fts(item_fts, rank) VALUES ('merge', ?)"), start ? -pages : pages);
    // The index's own documented test: a step that did any work changed two rows or more.
    return totalChanges() - before >= 2;
}

void holdAutomaticMerges(Connection &db)
{
    db.execute(QStringLiteral("INSERT INTO item_fts(item_fts, rank) VALUES ('automerge', 0)"));
}

void resumeAutomaticMerges(Connection &db)
{
    db.execute(QStringLiteral("INSERT INTO item_fts(item_fts, rank) VALUES ('automerge', ?)"), automaticMergeSegments);
}

bool automaticMergesHeld(Connection &db)
{
    // A value the index stores only once it has been set; the default merges.
    Statement automerge(db, QStringLiteral("SELECT v FROM item_fts_config WHERE k = 'automerge'"));
    return automerge.step() && automerge.integer(0) == 0;
}

void settleCopy(Connection &db, const QString &schema)
{
    const bool anyMoved = Statement(db, QStringLiteral("SELECT 1 FROM main.item JOIN %1.item USING (id)"
                                                       " WHERE main.item.rowid <> %1.item.rowid LIMIT 1")
                                            .arg(schema))
                              .step();
    db.executeScript(QStringLiteral("INSERT INTO %1.item_fts(item_fts) VALUES ('%2')")
                         .arg(schema, anyMoved ? QStringLiteral("rebuild") : QStringLiteral("optimize")));
}

} // namespace ferrow::FullTextIndex
