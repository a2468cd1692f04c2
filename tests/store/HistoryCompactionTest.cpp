#include "ItemRepositoryFixture.h"

#include "db/FreePages.h"
#include "store/FullTextIndex.h"
#include "store/HistoryCompaction.h"
#include "support/FullTextIndexCheck.h"
#include "support/TempDir.h"

#include <QFileInfo>

#include <atomic>
#include <random>
#include <thread>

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

namespace {

// A history of 400 clips, 20 of them long, pruned to its newest 20: a merge is due.
void prunedHistory(const ItemRepository &items, HistoryCompaction &compaction)
{
    std::mt19937 random(28);
    for (int i = 0; i < 400; ++i)
        items.capture(ItemRepositoryFixture::clip(words(random, i % 20 == 0 ? 20000 : 20)));
    items.pruneInBatches(RetentionPolicy::itemCount(20), {}, [] { return true; },
                         [&](const ItemRepository::PruneBatch &batch) { compaction.textRemoved(batch.textBytes); });
}

qint64 indexSegments(const AppDatabase &database)
{
    return database.writer().read([](Connection &db) {
        Statement segments(db, QStringLiteral("SELECT count(DISTINCT segid) FROM item_fts_idx"));
        segments.step();
        return segments.integer(0);
    });
}

bool automaticMergesHeld(const AppDatabase &database)
{
    return database.writer().read([](Connection &db) { return FullTextIndex::automaticMergesHeld(db); });
}

} // namespace

// Issue 28: a compaction's steps commit back to back, and with readers about (the lists'
// observations) the write-ahead log never started afresh: it took in every step, hundreds
// of MiB at each compaction of a busy day. Between steps it is restarted once over its bound.
TEST(HistoryCompactionTest, WithReadersAboutTheLogStaysNearItsBoundThroughACompaction)
{
    TempDir dir;
    const AppDatabase database = AppDatabase::onDisk(dir.path());
    const QString log = dir.filePath(AppDatabase::fileName + u"-wal");
    const ItemRepository items = database.items();
    constexpr qint64 bound = 64 * 1024;
    HistoryCompaction compaction(database, {.mergePages = 16, .freePages = 32, .mergeFloorBytes = 16 * 1024,
                                            .logBytes = bound});
    prunedHistory(items, compaction);
    compaction.keepLogSmall();
    const qint64 pagesBefore = pragma(database, QStringLiteral("page_count"));

    std::atomic<bool> reading = true;
    std::thread reader([&] {
        while (reading)
            items.count();
    });
    qint64 largest = 0;
    const bool done = compaction.compact([&] {
        largest = std::max(largest, QFileInfo(log).size());
        return true;
    });
    reading = false;
    reader.join();

    ASSERT_TRUE(done);
    const qint64 givenBack = (pagesBefore - pragma(database, QStringLiteral("page_count"))) * 4096;
    ASSERT_GT(givenBack, 4 * 1024 * 1024) << "the compaction wrote too little to show it";
    EXPECT_LE(largest, 1024 * 1024) << "one step or two over the bound, at most";
    EXPECT_LE(QFileInfo(log).size(), bound);
    database.writer().write([](Connection &db) { expectIndexMatchesClips(db); });
}

// Issue 28: meanwhile, a capture's own automatic merge went on with that merge, a share
// growing with its size: a 1 MB copy wrote some 40 MiB. They are held until the merge ends;
// one cut short by a quit goes on at the next start and lets them go again.
TEST(HistoryCompactionTest, AutomaticMergesWaitForAMergeUnderWayEvenOneCutShortByAQuit)
{
    TempDir dir;
    const AppDatabase database = AppDatabase::onDisk(dir.path());
    const ItemRepository items = database.items();
    const HistoryCompaction::Steps steps{.mergePages = 16, .mergeFloorBytes = 16 * 1024};
    {
        HistoryCompaction quitting(database, steps);
        prunedHistory(items, quitting);
        int asks = 0;
        EXPECT_FALSE(quitting.compact([&] { return ++asks <= 3; }));
    }
    EXPECT_TRUE(automaticMergesHeld(database));

    HistoryCompaction next(database, steps); // nothing pruned in this run
    EXPECT_TRUE(next.compact([] { return true; }));
    EXPECT_FALSE(automaticMergesHeld(database));
    EXPECT_EQ(indexSegments(database), 1);
    database.writer().write([](Connection &db) { expectIndexMatchesClips(db); });
}
