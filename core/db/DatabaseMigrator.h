#pragma once

#include "Connection.h"

#include <QSet>
#include <QString>

#include <functional>
#include <vector>

namespace ferrow {

class DatabaseWriter;

// Schema migrations registered in order under string identifiers.
// For each registered identifier not yet recorded, in registration order: foreign keys
// off; one IMMEDIATE transaction running the body, recording the identifier and failing
// on any row of PRAGMA foreign_key_check; commit; foreign keys back on. A failure rolls
// back that migration alone (body and record) and is thrown; earlier ones stay applied,
// later ones are not attempted. Identifiers recorded but not registered here (a newer
// build's) are ignored. The bookkeeping table is created inside the first migration's
// transaction, so a database with nothing to do, or whose first migration fails, is
// left byte for byte as it was.
class DatabaseMigrator {
public:
    using Body = std::function<void(Connection &)>;

    static inline const QString bookkeepingTable = QStringLiteral("schema_migrations");

    // A duplicate identifier is a programmer error (asserted).
    void registerMigration(const QString &identifier, Body body);

    void migrate(DatabaseWriter &writer) const;
    // Applies registered migrations up to and including upTo (which must be registered).
    void migrate(DatabaseWriter &writer, const QString &upTo) const;

    // The identifiers recorded in the database, registered or not.
    static QSet<QString> appliedIdentifiers(Connection &db);

private:
    struct Migration {
        QString identifier;
        Body body;
    };
    static void runMigration(Connection &db, const Migration &migration);

    std::vector<Migration> m_migrations;
};

} // namespace ferrow
