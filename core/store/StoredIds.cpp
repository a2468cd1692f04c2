#include "StoredIds.h"

#include "db/Connection.h"
#include "db/Statement.h"

namespace ferrow {

StoredIds StoredIds::read(Connection &db, QStringView table)
{
    StoredIds ids;
    Statement statement(db, QStringLiteral("SELECT id FROM %1 WHERE id <> lower(id)").arg(table));
    while (statement.step()) {
        const QString id = statement.text(0);
        ids.m_byLowerCase.insert(id.toLower(), id);
    }
    return ids;
}

QString StoredIds::stored(const QString &id) const
{
    const QString lower = id.toLower();
    return m_byLowerCase.value(lower, lower);
}

} // namespace ferrow
