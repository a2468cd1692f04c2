#include "Backends.h"
#include "ClipRows.h"

#include "db/FreePages.h"

#include <gtest/gtest.h>

using namespace ferrow;
using namespace ferrow::test;

namespace {

template<typename Backend>
class FreePagesTest : public ::testing::Test {
protected:
    qint64 pragma(const QString &name) const
    {
        return db->read([&](Connection &c) { return scalar(c, QStringLiteral("PRAGMA ") + name); });
    }

    Backend backend;
    std::shared_ptr<DatabaseWriter> db;
};

// About 400 pages freed below a table that stays, so giving them back moves its pages.
void freeSomePages(DatabaseWriter &db)
{
    db.write([](Connection &c) {
        c.executeScript(QStringLiteral("CREATE TABLE freed (b BLOB); CREATE TABLE kept (x TEXT)"));
        for (int i = 0; i < 400; ++i)
            c.execute(QStringLiteral("INSERT INTO freed (b) VALUES (?)"), QByteArray(3000, 'x'));
        for (int i = 0; i < 3000; ++i)
            c.execute(QStringLiteral("INSERT INTO kept (x) VALUES ('still here')"));
        c.execute(QStringLiteral("DELETE FROM freed"));
    });
}

void expectIntact(DatabaseWriter &db)
{
    db.read([](Connection &c) {
        Statement kept(c, QStringLiteral("SELECT count(*) FROM kept WHERE x = 'still here'"));
        ASSERT_TRUE(kept.step());
        EXPECT_EQ(kept.integer(0), 3000);
        Statement check(c, QStringLiteral("PRAGMA integrity_check"));
        ASSERT_TRUE(check.step());
        EXPECT_EQ(check.text(0), QStringLiteral("ok"));
    });
}

TYPED_TEST_SUITE(FreePagesTest, Backends, BackendNames);

// Issue 24: the history file never gave back the pages its deletions freed.
TYPED_TEST(FreePagesTest, ANewDatabaseGivesBackFreePagesInSteps)
{
    this->db = this->backend.open();
    freeSomePages(*this->db);
    const qint64 pages = this->pragma(QStringLiteral("page_count"));
    const qint64 free = this->pragma(QStringLiteral("freelist_count"));
    ASSERT_GT(free, 390);
    EXPECT_TRUE(this->db->read([](Connection &c) { return FreePages::canGiveBack(c); }));

    EXPECT_EQ(this->db->write([](Connection &c) { return FreePages::giveBack(c, 100); }), 100);
    EXPECT_EQ(this->pragma(QStringLiteral("page_count")), pages - 100);
    EXPECT_EQ(this->db->write([](Connection &c) { return FreePages::giveBack(c, 100000); }), free - 100);
    EXPECT_EQ(this->pragma(QStringLiteral("freelist_count")), 0);
    EXPECT_EQ(this->pragma(QStringLiteral("page_count")), pages - free);
    expectIntact(*this->db);
}

using OlderFileTest = FreePagesTest<PoolBackend>;

// A file of an earlier version switched to write-ahead logging before it had any table,
// which fixed it in the mode that never gives pages back (it is rebuilt once at launch).
TEST_F(OlderFileTest, GivesBackNothing)
{
    const QString path = backend.dir.filePath(QStringLiteral("test.sqlite"));
    Connection(path, Connection::Access::ReadWrite, {}).executeScript(QStringLiteral("PRAGMA journal_mode = WAL"));
    db = backend.open();
    freeSomePages(*db);
    const qint64 free = pragma(QStringLiteral("freelist_count"));
    EXPECT_FALSE(db->read([](Connection &c) { return FreePages::canGiveBack(c); }));
    EXPECT_EQ(db->write([](Connection &c) { return FreePages::giveBack(c, 100); }), 0);
    EXPECT_EQ(pragma(QStringLiteral("freelist_count")), free);
    expectIntact(*db);
}

} // namespace
