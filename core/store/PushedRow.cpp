#include "PushedRow.h"

#include "db/Connection.h"
#include "db/Statement.h"

namespace ferrow {

void PushedRow::markClean(Connection &db, QStringView table, const QList<PushedRow> &pushed)
{
    // Row by row with the pushed updatedAt: a pin, move, rename, delete or re-copy committed
    // while the push was in flight keeps its flag and goes out next time.
    Statement statement(db, QStringLiteral("UPDATE %1 SET dirty = 0 WHERE id = ? AND updatedAt = ?").arg(table));
    for (const PushedRow &row : pushed) {
        statement.reset();
        statement.bindAll(row.id, row.updatedAt);
        statement.run();
    }
}

} // namespace ferrow
