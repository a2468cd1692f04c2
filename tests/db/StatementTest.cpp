#include "db/DatabaseDate.h"
#include "db/DatabaseError.h"
#include "db/DatabaseQueue.h"
#include "db/DecodingError.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdlib>
#include <ctime>
#include <functional>

using namespace ferrow;

namespace {

class StatementTest : public ::testing::Test {
protected:
    std::shared_ptr<DatabaseQueue> db = DatabaseQueue::openInMemory();

    void withConnection(const std::function<void(Connection &)> &body) { db->write(body); }
};

TEST_F(StatementTest, ValuesRoundTripWithTheirTypes)
{
    withConnection([](Connection &c) {
        c.executeScript(QStringLiteral("CREATE TABLE t (a, b, c, d, e, f, g, h)"));
        const QString text = QStringLiteral("Ünïcödé 文字 🙂 \"quoted\" 'single'");
        const QByteArray bytes("a\0b\xff", 4);
        const Timestamp when = Timestamp::fromMSecsSinceEpoch(1709622489500);
        c.execute(QStringLiteral("INSERT INTO t VALUES (?, ?, ?, ?, ?, ?, ?, ?)"), text, bytes,
                  qint64(9007199254740993), 2.5, true, when, std::optional<QString>(), QString());
        Statement select(c, QStringLiteral("SELECT a, b, c, d, e, f, g, h, typeof(h) FROM t"));
        ASSERT_TRUE(select.step());
        EXPECT_EQ(select.text(0), text);
        EXPECT_EQ(select.blob(1), bytes);
        EXPECT_EQ(select.integer(2), qint64(9007199254740993));
        EXPECT_EQ(select.real(3), 2.5);
        EXPECT_TRUE(select.boolean(4));
        EXPECT_EQ(select.timestamp(5), when);
        EXPECT_EQ(select.optionalText(6), std::nullopt);
        EXPECT_EQ(select.optionalTimestamp(6), std::nullopt);
        // A null QString is empty text, not NULL: absence is spelled with std::optional.
        EXPECT_EQ(select.text(8), QStringLiteral("text"));
        EXPECT_FALSE(select.step());
    });
}

// Stored dates compare as text in time order, so their form must be exact.
TEST_F(StatementTest, TimestampsAreStoredAsFixedWidthUtcTextWhateverTheZone)
{
    const QByteArray savedZone = qgetenv("TZ");
    qputenv("TZ", "Pacific/Chatham");
    tzset();
    withConnection([](Connection &c) {
        Statement select(c, QStringLiteral("SELECT ?"));
        select.bind(1, Timestamp::fromMSecsSinceEpoch(1709622489500)); // 2024-03-05 07:08:09.500 UTC
        ASSERT_TRUE(select.step());
        EXPECT_EQ(select.text(0), QStringLiteral("2024-03-05 07:08:09.500"));
    });
    qputenv("TZ", savedZone);
    tzset();
}

TEST(DatabaseDateTest, ParsesTheStoredFormAndNothingLoose)
{
    const struct {
        const char *text;
        std::optional<qint64> ms;
    } cases[] = {
        {"2024-03-05 07:08:09.500", 1709622489500},
        {"2024-03-05T07:08:09.500", 1709622489500},
        {"2024-03-05 07:08:09", 1709622489000},
        {"1969-12-31 23:59:59.999", -1},
        {"2024-02-30 00:00:00.000", std::nullopt},
        {"2024-03-05 24:00:00.000", std::nullopt},
        {"2024-03-05 07:08:09.5", std::nullopt},
        {"2024-03-05 07:08:09.500Z", std::nullopt},
        {"2024-3-5 07:08:09.500", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.text);
        const auto parsed = DatabaseDate::fromText(QString::fromLatin1(row.text));
        ASSERT_EQ(parsed.has_value(), row.ms.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->toMSecsSinceEpoch(), *row.ms);
            EXPECT_EQ(DatabaseDate::fromText(DatabaseDate::toText(*parsed)), parsed);
        }
    }
}

TEST_F(StatementTest, ValuesThatDoNotFitTheGetterAreDecodingErrorsNamingTheColumn)
{
    withConnection([](Connection &c) {
        c.executeScript(QStringLiteral("CREATE TABLE t (x)"));
        const struct {
            const char *name;
            const char *value; // SQL literal, so the bad value never passes through our binding
            std::function<void(Statement &)> read;
        } cases[] = {
            {"NULL as text", "NULL", [](Statement &s) { s.text(0); }},
            {"NULL as integer", "NULL", [](Statement &s) { s.integer(0); }},
            {"integer as text", "42", [](Statement &s) { s.text(0); }},
            {"text as integer", "'42'", [](Statement &s) { s.integer(0); }},
            {"2 as boolean", "2", [](Statement &s) { s.boolean(0); }},
            {"bad date", "'yesterday'", [](Statement &s) { s.timestamp(0); }},
            {"invalid UTF-8", "CAST(x'c328' AS TEXT)", [](Statement &s) { s.text(0); }},
            {"column out of range", "1", [](Statement &s) { s.optionalText(3); }},
        };
        for (const auto &row : cases) {
            SCOPED_TRACE(row.name);
            c.executeScript(QStringLiteral("DELETE FROM t; INSERT INTO t VALUES (%1)").arg(QLatin1String(row.value)));
            Statement select(c, QStringLiteral("SELECT x FROM t"));
            ASSERT_TRUE(select.step());
            try {
                row.read(select);
                ADD_FAILURE() << "no DecodingError";
            } catch (const DecodingError &error) {
                EXPECT_TRUE(error.column().contains(QLatin1String("x")) || error.column() == QLatin1String("3"));
                EXPECT_EQ(error.sql(), QStringLiteral("SELECT x FROM t"));
            }
        }
    });
}

TEST_F(StatementTest, ErrorsCarryCodesAndSqlButNeverBoundValues)
{
    withConnection([](Connection &c) {
        c.executeScript(QStringLiteral("CREATE TABLE t (id TEXT PRIMARY KEY)"));
        c.execute(QStringLiteral("INSERT INTO t VALUES (?)"), QStringLiteral("secret clip text"));
        try {
            c.execute(QStringLiteral("INSERT INTO t VALUES (?)"), QStringLiteral("secret clip text"));
            FAIL() << "no DatabaseError";
        } catch (const DatabaseError &error) {
            EXPECT_EQ(error.resultCode(), SQLITE_CONSTRAINT);
            EXPECT_EQ(error.extendedResultCode(), SQLITE_CONSTRAINT_PRIMARYKEY);
            EXPECT_EQ(error.sql(), QStringLiteral("INSERT INTO t VALUES (?)"));
            EXPECT_FALSE(error.description().contains(QLatin1String("secret")));
            EXPECT_FALSE(QString::fromUtf8(error.what()).contains(QLatin1String("secret")));
        }
    });
}

TEST_F(StatementTest, RejectsTextHoldingMoreThanOneStatement)
{
    withConnection([](Connection &c) {
        c.executeScript(QStringLiteral("CREATE TABLE t (x)"));
        EXPECT_THROW(Statement(c, QStringLiteral("INSERT INTO t VALUES (1); DROP TABLE t")), DatabaseError);
        EXPECT_THROW(Statement(c, QStringLiteral("SELEC 1")), DatabaseError);
        c.executeScript(QStringLiteral("SELECT count(*) FROM t"));
    });
}

TEST_F(StatementTest, ResetRunsAgainWithNewBindings)
{
    withConnection([](Connection &c) {
        c.executeScript(QStringLiteral("CREATE TABLE t (x INTEGER)"));
        Statement insert(c, QStringLiteral("INSERT INTO t VALUES (?)"));
        for (int i = 1; i <= 3; ++i) {
            insert.reset();
            insert.bind(1, i).run();
        }
        Statement sum(c, QStringLiteral("SELECT sum(x) FROM t"));
        ASSERT_TRUE(sum.step());
        EXPECT_EQ(sum.integer(0), 6);
    });
}

// The second statement with the same text reuses the first one's compiled form, but none
// of its state: no bindings and no half-read rows.
TEST_F(StatementTest, AStatementWithTheTextOfAFinishedOneStartsAfresh)
{
    withConnection([](Connection &c) {
        c.executeScript(QStringLiteral("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (1), (2)"));
        const QString sql = QStringLiteral("SELECT x, ? FROM t ORDER BY x");
        {
            Statement first(c, sql);
            first.bind(1, 7);
            ASSERT_TRUE(first.step());
        }
        Statement second(c, sql);
        ASSERT_TRUE(second.step());
        EXPECT_EQ(second.integer(0), 1);
        EXPECT_TRUE(second.isNull(1));
        Statement alongside(c, sql); // the kept one is in use: prepared anew
        ASSERT_TRUE(alongside.step());
        EXPECT_EQ(alongside.integer(0), 1);
    });
}

} // namespace
