/*
 * Builds the map from lower-case id to stored id that StoredIds::stored consults, either from a
 * scan of every non-lower-case id or from two probes for a single id.
 */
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

StoredIds StoredIds::probe(Connection &db, QStringView table, const QString &id)
{
    StoredIds ids;
    Statement statement(db, QStringLiteral("SELECT id FROM %1 WHERE id = ?").arg(table));
    for (const QString &form : {id, id.toUpper()}) {
        statement.reset();
        statement.bind(1, form);
        // Lower-case forms are skipped before stepping: for "abc" only "ABC" is queried, and a hit
        // maps "abc" to "ABC".
        if (form != form.toLower() && statement.step())
            ids.m_byLowerCase.insert(form.toLower(), form);
    }
    return ids;
}

QString StoredIds::stored(const QString &id) const
{
    const QString lower = id.toLower();
    return m_byLowerCase.value(lower, lower);
}

} // namespace ferrow
