/*
 * Applies registered migrations in registration order, each at most once, recording each
 * identifier in a bookkeeping table. Each runs in its own BEGIN IMMEDIATE transaction on the
 * writer's connection, with foreign keys switched off and checked in bulk before commit, then
 * restored to the configured setting.
 */
#include "DatabaseMigrator.h"

#include "DatabaseError.h"
#include "DatabaseWriter.h"

#include <sqlite3.h>

#include <algorithm>

namespace ferrow {

namespace {

void setForeignKeys(Connection &db, bool enabled)
{
    db.executeScript(enabled ? QStringLiteral("PRAGMA foreign_keys = ON") : QStringLiteral("PRAGMA foreign_keys = OFF"));
}

// Runs with foreign keys off, so violations are found here rather than row by row.
void checkForeignKeys(Connection &db)
{
    Statement check(db, QStringLiteral("PRAGMA foreign_key_check"));
    // One row of the check is enough to fail; column 0 holds the offending table's name.
    if (check.step())
        throw DatabaseError(SQLITE_CONSTRAINT_FOREIGNKEY,
                            QStringLiteral("FOREIGN KEY constraint failed in table %1").arg(check.text(0)),
                            check.sql());
}

} // namespace

void DatabaseMigrator::registerMigration(const QString &identifier, Body body)
{
    Q_ASSERT_X(std::none_of(m_migrations.begin(), m_migrations.end(),
                            [&](const Migration &m) { return m.identifier == identifier; }),
               "DatabaseMigrator::registerMigration", "duplicate migration identifier");
    m_migrations.push_back({identifier, std::move(body)});
}

QSet<QString> DatabaseMigrator::appliedIdentifiers(Connection &db)
{
    // A fresh database has no bookkeeping table yet, so the lookup reports nothing applied instead
    // of failing on the SELECT.
    Statement exists(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
    exists.bind(1, bookkeepingTable);
    if (!exists.step())
        return {};
    QSet<QString> identifiers;
    Statement select(db, QStringLiteral("SELECT identifier FROM %1").arg(bookkeepingTable));
    while (select.step())
        identifiers.insert(select.text(0));
    return identifiers;
}

void DatabaseMigrator::migrate(DatabaseWriter &writer) const
{
    if (!m_migrations.empty())
        migrate(writer, m_migrations.back().identifier);
}

void DatabaseMigrator::migrate(DatabaseWriter &writer, const QString &upTo) const
{
    const auto last = std::find_if(m_migrations.begin(), m_migrations.end(),
                                   [&](const Migration &m) { return m.identifier == upTo; });
    Q_ASSERT_X(last != m_migrations.end(), "DatabaseMigrator::migrate", "target migration is not registered");
    const bool foreignKeys = writer.configuration().foreignKeysEnabled;
    writer.writeWithoutTransaction([&](Connection &db) {
        const QSet<QString> applied = appliedIdentifiers(db);
        // Stops after upTo; already recorded identifiers are skipped, so running again applies
        // only new migrations.
        for (auto it = m_migrations.begin(); it != m_migrations.end() && it <= last; ++it) {
            if (applied.contains(it->identifier))
                continue;
            setForeignKeys(db, false);
            try {
                runMigration(db, *it);
            } catch (...) {
                // Restored on failure too, so the connection keeps its configured foreign-key
                // setting.
                setForeignKeys(db, foreignKeys);
                throw;
            }
            setForeignKeys(db, foreignKeys);
        }
    });
}

void DatabaseMigrator::runMigration(Connection &db, const Migration &migration)
{
    // IMMEDIATE takes the write lock at once, before the body reads anything.
    db.executeScript(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        // Created inside the transaction, so a failed first migration leaves no bookkeeping table
        // behind.
        db.executeScript(
            QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (identifier TEXT NOT NULL PRIMARY KEY)").arg(bookkeepingTable));
        migration.body(db);
        // Recorded in the same transaction as the body, so a migration is either applied and
        // recorded or neither.
        db.execute(QStringLiteral("INSERT INTO %1 (identifier) VALUES (?)").arg(bookkeepingTable), migration.identifier);
        checkForeignKeys(db);
        db.executeScript(QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            // SQLite may already have rolled back on some errors; the check avoids a second error.
            if (db.isInTransaction())
                db.executeScript(QStringLiteral("ROLLBACK"));
        } catch (...) {
            // The migration's own error is the one worth reporting.
        }
        throw;
    }
}

} // namespace ferrow
