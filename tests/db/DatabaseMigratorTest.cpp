/*
 * Runs every DatabaseMigrator test on both writers from Backends.h. Migrations registered through
 * add append their identifier to ran before running their SQL, so a test can compare what ran with
 * what the bookkeeping table records as applied. The cases cover ordered runs up to a target,
 * undoing only a failing migration, foreign-key checks at the end of each migration, identifiers
 * from a newer build, and a first migration that fails.
 */
#include "Backends.h"

#include "db/DatabaseError.h"
#include "db/DatabaseMigrator.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <stdexcept>

using namespace ferrow;
using namespace ferrow::test;

namespace {

template<typename Backend>
class DatabaseMigratorTest : public ::testing::Test {
protected:
    // Registers a migration that also notes that it ran.
    void add(DatabaseMigrator &migrator, const QString &id, const QString &sql)
    {
        // id and sql are captured by value because the migration runs after add returns. Appending
        // before the script means a failing migration still shows up in ran.
        migrator.registerMigration(id, [this, id, sql](Connection &c) {
            ran.append(id);
            c.executeScript(sql);
        });
    }

    QStringList tables()
    {
        return db->read([](Connection &c) {
            QStringList names;
            Statement s(c, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
            while (s.step())
                names.append(s.text(0));
            return names;
        });
    }

    Backend backend;
    // backend is declared first, so it exists before open runs; PoolBackend needs its folder for
    // the file.
    std::shared_ptr<DatabaseWriter> db = backend.open();
    QStringList ran;
};

TYPED_TEST_SUITE(DatabaseMigratorTest, Backends, BackendNames);

TYPED_TEST(DatabaseMigratorTest, RunsPendingMigrationsInOrderOnceEach)
{
    DatabaseMigrator migrator;
    this->add(migrator, QStringLiteral("one"), QStringLiteral("CREATE TABLE a (x)"));
    this->add(migrator, QStringLiteral("two"), QStringLiteral("CREATE TABLE b (x)"));
    this->add(migrator, QStringLiteral("three"), QStringLiteral("CREATE TABLE c (x)"));

    // The target is inclusive, so "one" and "two" run and "three" waits.
    migrator.migrate(*this->db, QStringLiteral("two"));
    EXPECT_EQ(this->ran, (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    migrator.migrate(*this->db);
    // The second call finds nothing pending, so "three" runs only once.
    migrator.migrate(*this->db);
    EXPECT_EQ(this->ran, (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
    const auto applied = this->db->read([](Connection &c) { return DatabaseMigrator::appliedIdentifiers(c); });
    EXPECT_EQ(applied, (QSet<QString>{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
}

TYPED_TEST(DatabaseMigratorTest, AFailureUndoesThatMigrationAloneAndStopsTheRun)
{
    DatabaseMigrator migrator;
    this->add(migrator, QStringLiteral("one"), QStringLiteral("CREATE TABLE a (x)"));
    this->add(migrator, QStringLiteral("two"), QStringLiteral("CREATE TABLE b (x); INSERT INTO nowhere VALUES (1)"));
    this->add(migrator, QStringLiteral("three"), QStringLiteral("CREATE TABLE c (x)"));

    EXPECT_THROW(migrator.migrate(*this->db), DatabaseError);
    // "b" from the failing migration is undone, "three" never ran, and only "a" and the
    // bookkeeping table remain.
    EXPECT_EQ(this->tables(), (QStringList{QStringLiteral("a"), DatabaseMigrator::bookkeepingTable}));
    const auto applied = this->db->read([](Connection &c) { return DatabaseMigrator::appliedIdentifiers(c); });
    EXPECT_EQ(applied, QSet<QString>{QStringLiteral("one")});

    // A fixed build starts again at the first unapplied migration.
    DatabaseMigrator fixed;
    this->add(fixed, QStringLiteral("one"), QStringLiteral("CREATE TABLE a (x)"));
    this->add(fixed, QStringLiteral("two"), QStringLiteral("CREATE TABLE b (x)"));
    this->add(fixed, QStringLiteral("three"), QStringLiteral("CREATE TABLE c (x)"));
    this->ran.clear();
    // "one" is already recorded, so the run resumes at "two".
    fixed.migrate(*this->db);
    EXPECT_EQ(this->ran, (QStringList{QStringLiteral("two"), QStringLiteral("three")}));
}

TYPED_TEST(DatabaseMigratorTest, ForeignKeysAreCheckedAtTheEndOfEachMigration)
{
    // Inside the body the dangling reference is allowed for a while (a table rebuild needs
    // that); left dangling at the end, it fails the migration, and enforcement is back on.
    DatabaseMigrator migrator;
    this->add(migrator, QStringLiteral("schema"),
              QStringLiteral("CREATE TABLE p (id TEXT PRIMARY KEY); CREATE TABLE k (p TEXT REFERENCES p(id))"));
    // "k" references 'x' before "p" has it. This is allowed because the check comes only at the
    // end of the migration.
    this->add(migrator, QStringLiteral("healed"),
              QStringLiteral("INSERT INTO k VALUES ('x'); INSERT INTO p VALUES ('x')"));
    this->add(migrator, QStringLiteral("dangling"), QStringLiteral("INSERT INTO k VALUES ('y')"));
    try {
        migrator.migrate(*this->db);
        FAIL() << "no foreign-key error";
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.extendedResultCode(), SQLITE_CONSTRAINT_FOREIGNKEY);
    }
    const qint64 rows = this->db->read([](Connection &c) {
        Statement s(c, QStringLiteral("SELECT count(*) FROM k"));
        s.step();
        return s.integer(0);
    });
    // The single row is the 'x' from "healed", because the whole "dangling" migration was undone.
    EXPECT_EQ(rows, 1);
    // Outside migrations, enforcement is immediate again, so a dangling 'z' is refused at once.
    EXPECT_THROW(this->db->write([](Connection &c) { c.execute(QStringLiteral("INSERT INTO k VALUES ('z')")); }),
                 DatabaseError);
}

TYPED_TEST(DatabaseMigratorTest, IdentifiersOfANewerBuildAreIgnored)
{
    DatabaseMigrator newer;
    this->add(newer, QStringLiteral("one"), QStringLiteral("CREATE TABLE a (x)"));
    this->add(newer, QStringLiteral("future"), QStringLiteral("CREATE TABLE f (x)"));
    newer.migrate(*this->db);

    DatabaseMigrator older;
    this->add(older, QStringLiteral("one"), QStringLiteral("CREATE TABLE a (x)"));
    this->add(older, QStringLiteral("two"), QStringLiteral("CREATE TABLE b (x)"));
    this->ran.clear();
    // "future" is recorded but not registered here. The run does not fail on it and runs only
    // "two".
    EXPECT_NO_THROW(older.migrate(*this->db));
    EXPECT_EQ(this->ran, QStringList{QStringLiteral("two")});
}

TYPED_TEST(DatabaseMigratorTest, AFailedFirstMigrationLeavesNoBookkeepingBehind)
{
    DatabaseMigrator migrator;
    this->add(migrator, QStringLiteral("one"), QStringLiteral("CREATE TABLE a (x); SELECT * FROM nowhere"));
    EXPECT_THROW(migrator.migrate(*this->db), DatabaseError);
    // The empty list shows that the bookkeeping table went away along with table "a".
    EXPECT_TRUE(this->tables().isEmpty());
}

} // namespace
