#include "FreePages.h"

#include "Connection.h"
#include "Statement.h"

namespace ferrow::FreePages {
namespace {

// PRAGMA auto_vacuum: 0 none, 1 full, 2 incremental.
constexpr qint64 incrementalMode = 2;

qint64 pragmaValue(Connection &db, const QString &pragma)
{
    Statement statement(db, QStringLiteral("PRAGMA ") + pragma);
    statement.step();
    return statement.integer(0);
}

} // namespace

void enableOnEmpty(Connection &db)
{
    if (pageCount(db) == 0)
        db.executeScript(QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL"));
}

bool canGiveBack(Connection &db)
{
    // The pragma answers from what the connection last read of the file's header, and
    // starts no read of its own: a reader would not see a rebuild made by the writer.
    Statement(db, QStringLiteral("SELECT count(*) FROM sqlite_master")).step();
    return pragmaValue(db, QStringLiteral("auto_vacuum")) == incrementalMode;
}

qint64 pageCount(Connection &db)
{
    return pragmaValue(db, QStringLiteral("page_count"));
}

qint64 freeCount(Connection &db)
{
    return pragmaValue(db, QStringLiteral("freelist_count"));
}

qint64 giveBack(Connection &db, qint64 most)
{
    if (most <= 0)
        return 0;
    const qint64 before = freeCount(db);
    // The pragma moves one page per row it returns.
    db.executeScript(QStringLiteral("PRAGMA incremental_vacuum(%1)").arg(most));
    return before - freeCount(db);
}

} // namespace ferrow::FreePages
