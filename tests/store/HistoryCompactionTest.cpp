#include "ItemRepositoryFixture.h"

#include "db/FreePages.h"
#include "store/HistoryCompaction.h"
#include "support/FullTextIndexCheck.h"
#include "support/TempDir.h"

#include <QFileInfo>

#include <random>

using namespace ferrow;
using namespace ferrow::test;

namespace {

// `count` words drawn from a vocabulary of 5,000, so texts share words as real ones do.
QString words(std::mt19937 &random, int count)
{
    std::uniform_int_distribution<int> pick(0, 4999);
    QStringList picked;
    for (int i = 0; i < count; ++i)
        picked << QStringLiteral("w%1").arg(pick(random));
    return picked.join(u' ');
}

qint64 pragma(const AppDatabase &database, const QString &name)
{
    return database.writer().read([&](Connection &db) {
        Statement statement(db, QStringLiteral("PRAGMA ") + name);
        statement.step();
        return statement.integer(0);
    });
}

// The pages of the smallest file that holds the same: a VACUUMed copy with its index merged.
qint64 pagesHeld(const QString &path)
{
    TempDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy.sqlite"));
    Connection(path, Connection::Access::ReadOnly, {}).execute(QStringLiteral("VACUUM INTO ?"), copy);
    Connection(copy, Connection::Access::ReadWrite, {})
        .executeScript(QStringLiteral("INSERT INTO item_fts(item_fts) VALUES ('optimize'); VACUUM"));
    return QFileInfo(copy).size() / 4096;
}

} // namespace

// Issue 24: under a fixed limit the history file grew without end (446 MB for 5,000 small
// live clips): the index kept the entries of every pruned text and freed pages stayed.
// Each round here copies 40 clips, one of them long, prunes to the newest 200 and
// compacts, as the application does after a burst of copies.
TEST(HistoryCompactionTest, UnderAFixedLimitTheFileStaysWithinTwiceWhatItHoldsAndStopsGrowing)
{
    TempDir dir;
    const AppDatabase database = AppDatabase::onDisk(dir.path());
    const QString path = dir.filePath(AppDatabase::fileName);
    const ItemRepository items = database.items();
    HistoryCompaction compaction(database, {.mergePages = 16, .freePages = 64, .mergeFloorBytes = 16 * 1024});
    std::mt19937 random(24);
    const auto round = [&] {
        for (int i = 0; i < 40; ++i)
            items.capture(ItemRepositoryFixture::clip(words(random, i == 0 ? 3000 : 10)));
        items.pruneInBatches(RetentionPolicy::itemCount(200), {}, [] { return true; },
                             [&](const ItemRepository::PruneBatch &batch) { compaction.textRemoved(batch.textBytes); });
        compaction.compact([] { return true; });
        return pragma(database, QStringLiteral("page_count"));
    };

    for (int i = 0; i < 20; ++i)
        round();
    const qint64 middle = round();
    const qint64 heldInTheMiddle = pagesHeld(path);
    qint64 end = 0;
    for (int i = 0; i < 20; ++i)
        end = round();
    const qint64 heldAtTheEnd = pagesHeld(path);

    EXPECT_LE(middle, 2 * heldInTheMiddle);
    EXPECT_LE(end, 2 * heldAtTheEnd);
    // What it holds grows only by the tombstones retention leaves for sync.
    EXPECT_LE(end - heldAtTheEnd, middle - heldInTheMiddle + 64) << "the rest stopped growing";
    database.writer().write([](Connection &db) { expectIndexMatchesClips(db); });
}

// A file of an earlier version (write-ahead logging switched on before any table fixed it
// in the mode that never gives pages back) is rebuilt once; a stopped rebuild changes
// nothing, and the next one carries on.
TEST(HistoryCompactionTest, AnOlderFileIsRebuiltOnceKeepingEveryClipItsRowidAndItsPlaceInTheIndex)
{
    TempDir dir;
    const QString path = dir.filePath(AppDatabase::fileName);
    Connection(path, Connection::Access::ReadWrite, {}).executeScript(QStringLiteral("PRAGMA journal_mode = WAL"));
    const AppDatabase database = AppDatabase::onDisk(dir.path());
    const ItemRepository items = database.items();
    std::mt19937 random(22);
    for (int i = 0; i < 300; ++i)
        items.capture(ItemRepositoryFixture::clip(words(random, i % 50 == 0 ? 2000 : 8) + u" clip%1"_qs.arg(i)));
    items.prune(RetentionPolicy::itemCount(100));
    // Rows gone for good leave gaps a renumbering VACUUM would close.
    database.writer().write([](Connection &db) { db.execute(QStringLiteral("DELETE FROM item WHERE rowid % 7 = 0")); });
    const QString rows = QStringLiteral("SELECT group_concat(r || ' ' || id || ' ' || coalesce(text, '-'), ';')"
                                        " FROM (SELECT rowid AS r, id, text FROM item ORDER BY rowid)");
    const auto everything = [&] {
        return database.writer().read([&](Connection &db) {
            Statement statement(db, rows);
            statement.step();
            return statement.text(0);
        });
    };
    const QString before = everything();
    const QStringList found = ItemRepositoryFixture::ids(items.search(u"clip250"_qs, 10));
    HistoryCompaction compaction(database);
    ASSERT_TRUE(compaction.needsRebuild());

    int asks = 0;
    EXPECT_FALSE(compaction.rebuild([&] { return ++asks < 3; }));
    EXPECT_TRUE(compaction.needsRebuild());
    EXPECT_TRUE(compaction.rebuild([] { return true; }));

    EXPECT_FALSE(compaction.needsRebuild());
    EXPECT_EQ(pragma(database, QStringLiteral("freelist_count")), 0);
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(ItemRepositoryFixture::ids(items.search(u"clip250"_qs, 10)), found);
    EXPECT_EQ(found.size(), 1);
    database.writer().write([](Connection &db) { expectIndexMatchesClips(db); });
}
