// The schema on its own, as a hosted project runs it: row rules and revision order checked with
// plain connections acting as the requesting user.
#include "PgConnection.h"
#include "SchemaText.h"
#include "Tokens.h"
#include "support/PostgresCluster.h"

#include <QDeadlineTimer>
#include <QSemaphore>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <string>
#include <thread>

using namespace ferrow::service;
using ferrow::test::PostgresCluster;

namespace {

class PgSchemaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_info = PostgresCluster::sharedConnectionInfo();
        m_schema = "fb_schema_" + tokens::digest(tokens::random()).left(12);
        PgConnection admin(m_info);
        admin.execScript("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'authenticated') THEN "
                         "CREATE ROLE authenticated NOLOGIN; END IF; END $$");
        admin.execScript("CREATE SCHEMA " + m_schema + "; SET search_path = " + m_schema);
        admin.execScript(schemaSql());
    }

    void TearDown() override
    {
        if (!m_info.isEmpty())
            PgConnection(m_info).execScript("DROP SCHEMA IF EXISTS " + m_schema + " CASCADE");
    }

    std::unique_ptr<PgConnection> connect()
    {
        auto connection = std::make_unique<PgConnection>(m_info);
        connection->execScript("SET search_path = " + m_schema);
        return connection;
    }

    // Begins a transaction acting as `user`.
    static void beginAs(PgConnection &connection, const QString &user)
    {
        connection.execScript("BEGIN");
        enterUserRole(connection, user);
    }

    static void insertItem(PgConnection &connection, const QString &user, const QString &id)
    {
        connection.exec("INSERT INTO items (user_id, id, content_type, created_at, updated_at)"
                        " VALUES ($1, $2, 'text', now(), now())",
                        {user.toUtf8(), id.toUtf8()});
    }

    static qint64 revisionOf(PgConnection &connection, const QString &user, const QString &id)
    {
        return connection.exec("SELECT revision FROM items WHERE user_id = $1 AND id = $2", {user.toUtf8(), id.toUtf8()})
            .text(0, 0)
            .toLongLong();
    }

    QString m_info;
    QByteArray m_schema;
};

TEST_F(PgSchemaTest, RowRulesHoldForEveryStatementKind)
{
    auto ann = connect();
    beginAs(*ann, QStringLiteral("ann"));
    insertItem(*ann, QStringLiteral("ann"), QStringLiteral("1"));
    ann->exec("INSERT INTO profiles (id, kdf_salt) VALUES ('ann', '\\x01')");
    ann->execScript("COMMIT");

    auto bo = connect();
    beginAs(*bo, QStringLiteral("bo"));
    EXPECT_EQ(bo->exec("SELECT count(*) FROM items").text(0, 0), "0");
    EXPECT_EQ(bo->exec("SELECT count(*) FROM profiles").text(0, 0), "0");
    EXPECT_EQ(bo->exec("UPDATE items SET pinned = true").rows(), 0);
    EXPECT_EQ(bo->exec("DELETE FROM items RETURNING id").rows(), 0);
    bo->execScript("SAVEPOINT s");
    EXPECT_THROW(insertItem(*bo, QStringLiteral("ann"), QStringLiteral("2")), PgFailure);
    bo->execScript("ROLLBACK TO SAVEPOINT s");
    insertItem(*bo, QStringLiteral("bo"), QStringLiteral("3"));
    EXPECT_THROW(bo->exec("UPDATE items SET user_id = 'ann'"), PgFailure); // no handing rows over
    bo->execScript("ROLLBACK");

    // The table owner is bound by the rules too (forced), so nothing bypasses them by accident.
    auto owner = connect();
    owner->execScript("SET ROLE authenticated");
    EXPECT_EQ(owner->exec("SELECT count(*) FROM items").text(0, 0), "0");
}

TEST_F(PgSchemaTest, RevisionsOfOneUserFollowCommitOrder)
{
    // ann#1 draws a revision and holds its transaction open. ann#2 must wait for it; bo is not
    // held up and draws a revision in between. So ann#2's revision is above both, and a puller
    // that saw bo's revision cannot miss ann#1's row committed after it.
    //
    //   main:   BEGIN as ann, insert a ─────────────────── COMMIT
    //   thread:          BEGIN as ann, insert b (waits) ───────────── gets revision, COMMIT
    //   main:                 bo inserts c, COMMIT
    auto first = connect();
    beginAs(*first, QStringLiteral("ann"));
    insertItem(*first, QStringLiteral("ann"), QStringLiteral("a"));

    QSemaphore secondDone;
    std::atomic<int> secondPid = 0;
    std::thread second([&] {
        auto connection = connect();
        secondPid = connection->exec("SELECT pg_backend_pid()").text(0, 0).toInt();
        beginAs(*connection, QStringLiteral("ann"));
        insertItem(*connection, QStringLiteral("ann"), QStringLiteral("b"));
        connection->execScript("COMMIT");
        secondDone.release();
    });
    // Wait until the second transaction is really blocked on the per-user lock.
    auto observer = connect();
    const auto waitEvent = [&] {
        return observer->exec("SELECT wait_event FROM pg_stat_activity WHERE pid = $1",
                              {QByteArray::number(secondPid.load())}).text(0, 0);
    };
    const QDeadlineTimer deadline(std::chrono::seconds(20));
    while (!deadline.hasExpired() && (secondPid == 0 || waitEvent() != "advisory"))
        std::this_thread::yield();
    EXPECT_EQ(waitEvent(), "advisory"); // not ASSERT: the thread must still be joined below
    EXPECT_FALSE(secondDone.tryAcquire());

    auto bo = connect();
    beginAs(*bo, QStringLiteral("bo"));
    insertItem(*bo, QStringLiteral("bo"), QStringLiteral("c"));
    bo->execScript("COMMIT");
    first->execScript("COMMIT");
    second.join();

    auto reader = connect();
    const qint64 a = revisionOf(*reader, QStringLiteral("ann"), QStringLiteral("a"));
    const qint64 b = revisionOf(*reader, QStringLiteral("ann"), QStringLiteral("b"));
    const qint64 c = revisionOf(*reader, QStringLiteral("bo"), QStringLiteral("c"));
    EXPECT_LT(a, c);
    EXPECT_LT(c, b);
}

TEST_F(PgSchemaTest, RevisionIsAssignedByTheServerOnEveryAcceptedWrite)
{
    auto ann = connect();
    beginAs(*ann, QStringLiteral("ann"));
    ann->exec("INSERT INTO items (user_id, id, content_type, created_at, updated_at, revision)"
              " VALUES ('ann', 'x', 'text', now(), now(), 1000000)");
    const qint64 inserted = revisionOf(*ann, QStringLiteral("ann"), QStringLiteral("x"));
    EXPECT_LT(inserted, 1000000);
    ann->exec("UPDATE items SET pinned = true, revision = 0");
    EXPECT_GT(revisionOf(*ann, QStringLiteral("ann"), QStringLiteral("x")), inserted);
    ann->execScript("COMMIT");
}

// issue 29: a schema made before the date rules gets them from the upgrade, the same as a new
// one has; the upgrade changes nothing the second time.
TEST_F(PgSchemaTest, TheUpgradeGivesAnOlderSchemaTheDateRulesOfANewOne)
{
    const auto definitions = [](PgConnection &connection) {
        QByteArrayList texts;
        const PgResult rules = connection.exec(
            "SELECT conname || ' ' || replace(pg_get_constraintdef(oid), ' NOT VALID', '') FROM pg_constraint"
            " WHERE conrelid IN ('items'::regclass, 'folders'::regclass) AND contype = 'c' ORDER BY conname");
        for (int row = 0; row < rules.rows(); ++row)
            texts << rules.text(row, 0);
        texts << connection.exec("SELECT prosrc FROM pg_proc WHERE proname = 'within_device_dates'").text(0, 0);
        return texts;
    };
    auto admin = connect();
    const QByteArrayList fresh = definitions(*admin);
    ASSERT_EQ(fresh.size(), 3);

    admin->execScript("ALTER TABLE items DROP CONSTRAINT items_dates_in_years_1_to_9999;"
                      "ALTER TABLE folders DROP CONSTRAINT folders_dates_in_years_1_to_9999;"
                      "DROP FUNCTION within_device_dates");
    admin->execScript("INSERT INTO items (user_id, id, content_type, created_at, updated_at)"
                      " VALUES ('ann', 'old', 'text', now(), 'infinity')");
    admin->execScript(upgradeSql());
    admin->execScript(upgradeSql());
    EXPECT_EQ(definitions(*admin), fresh);

    beginAs(*admin, QStringLiteral("ann"));
    admin->execScript("SAVEPOINT s");
    EXPECT_THROW(admin->exec("INSERT INTO items (user_id, id, content_type, created_at, updated_at)"
                             " VALUES ('ann', 'new', 'text', now(), '10000-01-01 00:00:00+00')"),
                 PgFailure);
    admin->execScript("ROLLBACK TO SAVEPOINT s");
    admin->execScript("COMMIT");
}

// issue 33: the upgrade added the date rules NOT VALID, and rows stored before kept dates no
// device can store. Such a row was undecodable on every device and newer than any edit of it,
// so a device's edit was turned down and pushed again for ever.
TEST_F(PgSchemaTest, TheUpgradeBringsOlderRowsIntoTheDeviceDatesThenHoldsEveryRowToThem)
{
    auto admin = connect();
    admin->execScript("ALTER TABLE items DROP CONSTRAINT items_dates_in_years_1_to_9999;"
                      "ALTER TABLE folders DROP CONSTRAINT folders_dates_in_years_1_to_9999;"
                      "DROP FUNCTION within_device_dates");
    const char *first = "0001-01-01 00:00:00+00";
    const char *last = "9999-12-31 23:59:59.999+00";
    const char *may = "2024-05-01 12:00:00+00";
    struct Row {
        const char *table;
        const char *id;
        std::array<const char *, 3> stored; // created_at, updated_at, deleted_at (nullptr: none)
        std::array<const char *, 3> upgraded;
    };
    const Row rows[] = {
        {"items", "year 10000", {may, "10000-01-01 05:00:00+00", nullptr}, {may, last, nullptr}},
        {"items", "infinity", {may, "infinity", "infinity"}, {may, last, last}},
        {"items", "before year 1", {"-infinity", "0044-03-15 12:00:00+00 BC", nullptr}, {first, first, nullptr}},
        {"items", "past the last millisecond", {may, "9999-12-31 23:59:59.999001+00", nullptr}, {may, last, nullptr}},
        {"folders", "year 20000", {may, "20000-01-01 00:00:00+00", nullptr}, {may, last, nullptr}},
        {"items", "in range", {may, may, nullptr}, {may, may, nullptr}},
    };
    const auto param = [](const char *text) { return text ? std::optional<QByteArray>(text) : std::nullopt; };
    const auto revision = [&](const Row &row) {
        return admin->exec("SELECT revision FROM " + QByteArray(row.table) + " WHERE id = $1", {row.id})
            .text(0, 0)
            .toLongLong();
    };
    std::map<std::string, qint64> before;
    qint64 newest = 0;
    for (const Row &row : rows) {
        const QByteArray table(row.table);
        const QByteArray rest = table == "items" ? ", content_type) VALUES ($1, $2, $3, $4, 'ann', 'text')"
                                                 : ") VALUES ($1, $2, $3, $4, 'ann')";
        admin->exec("INSERT INTO " + table + " (id, created_at, updated_at, deleted_at, user_id" + rest,
                    {row.id, row.stored[0], row.stored[1], param(row.stored[2])});
        before[row.id] = revision(row);
        newest = std::max(newest, before[row.id]);
    }

    admin->execScript(upgradeSql());
    std::map<std::string, qint64> after;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.id);
        const PgResult dates = admin->exec("SELECT created_at = $2::timestamptz, updated_at = $3::timestamptz,"
                                           " deleted_at IS NOT DISTINCT FROM $4::timestamptz FROM "
                                               + QByteArray(row.table) + " WHERE id = $1",
                                           {row.id, row.upgraded[0], row.upgraded[1], param(row.upgraded[2])});
        EXPECT_EQ(QByteArray(dates.text(0, 0) + dates.text(0, 1) + dates.text(0, 2)).toStdString(), "ttt");
        after[row.id] = revision(row);
        if (row.stored == row.upgraded)
            EXPECT_EQ(after[row.id], before[row.id]) << "a row in range is left as it was";
        else
            EXPECT_GT(after[row.id], newest) << "devices pull the row again";
    }
    EXPECT_EQ(admin->exec("SELECT bool_and(convalidated) FROM pg_constraint"
                          " WHERE conrelid IN ('items'::regclass, 'folders'::regclass) AND contype = 'c'").text(0, 0),
              QByteArray("t"));
    admin->execScript(upgradeSql());
    for (const Row &row : rows)
        EXPECT_EQ(revision(row), after[row.id]) << row.id << ": the second upgrade changes nothing";

    // A device's edit takes the stored stamp when it cannot be later; an older write still loses.
    beginAs(*admin, QStringLiteral("ann"));
    admin->exec("UPDATE items SET pinned = true, updated_at = $1 WHERE id = 'year 10000'", {last});
    admin->exec("UPDATE items SET pinned = false, updated_at = $1 WHERE id = 'year 10000'", {may});
    admin->execScript("COMMIT");
    EXPECT_EQ(admin->exec("SELECT pinned FROM items WHERE id = 'year 10000'").text(0, 0), QByteArray("t"));
}

} // namespace
