#include "app/Housekeeping.h"

#include "db/Connection.h"
#include "db/Statement.h"
#include "store/ContentHasher.h"
#include "store/ItemRepository.h"
#include "store/ItemRows.h"
#include "support/FullTextIndexCheck.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <semaphore>
#include <thread>
#include <utility>

using namespace ferrow;

namespace {

constexpr int kClips = 1000;
constexpr qint64 kBatch = 100;
constexpr qint64 kKeep = 50;

// A history of kClips text clips, every tenth with a blob file, and a retention policy
// that keeps the kKeep newest: 950 clips to prune in batches of 100.
class HousekeepingTest : public ::testing::Test {
protected:
    HousekeepingTest() : database(AppDatabase::inMemory()), blobs(dir.filePath(QStringLiteral("Blobs")))
    {
        database.writer().write([&](Connection &db) {
            for (int i = 1; i <= kClips; ++i) {
                ClipboardItem item;
                item.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
                item.sequence = i;
                item.text = QStringLiteral("clip %1").arg(i);
                item.contentHash = ContentHasher::hash(QStringView(*item.text));
                item.byteSize = item.text->toUtf8().size();
                if (i % 10 == 0)
                    item.blobPath = blobs.write(QByteArray::number(i), QStringLiteral("rtf"));
                item.createdAt = item.updatedAt = Timestamp::now();
                ItemRows::insert(db, item, i);
            }
        });
        stray = blobs.write(QByteArray("no clip refers to this"), QStringLiteral("png"));
    }

    std::unique_ptr<Housekeeping> make()
    {
        return std::make_unique<Housekeeping>(
            database, blobs, [this] { return policy; }, kBatch);
    }

    // Live clips keep their text; tombstones have neither text nor blob name. Returns the
    // number of tombstones.
    qint64 checkConsistent() const
    {
        return database.writer().read([](Connection &db) {
            Statement broken(db, QStringLiteral("SELECT count(*) FROM item WHERE (deletedAt IS NULL AND text IS NULL)"
                                                " OR (deletedAt IS NOT NULL AND (text IS NOT NULL OR blobPath IS NOT NULL))"));
            broken.step();
            EXPECT_EQ(broken.integer(0), 0);
            Statement dead(db, QStringLiteral("SELECT count(*) FROM item WHERE deletedAt IS NOT NULL"));
            dead.step();
            return dead.integer(0);
        });
    }

    // Starts a prune and returns once its first batch has committed. The worker stays there,
    // in its report of that batch, until `resume` holds: what the test does meanwhile
    // provably happens mid-prune.
    static void pruneHeldAfterFirstBatch(Housekeeping &housekeeping, std::function<bool()> resume)
    {
        auto firstBatch = std::make_shared<std::binary_semaphore>(0);
        QObject::connect(
            &housekeeping, &Housekeeping::pruneProgress, &housekeeping,
            [firstBatch, resume = std::move(resume), held = false](qint64) mutable {
                if (std::exchange(held, true))
                    return;
                firstBatch->release();
                while (!resume())
                    std::this_thread::yield();
            },
            Qt::DirectConnection);
        housekeeping.applyRetention();
        firstBatch->acquire();
    }

    QSet<QString> files() const
    {
        const QStringList names = QDir(blobs.root()).entryList(QDir::Files | QDir::Hidden);
        return QSet<QString>(names.begin(), names.end());
    }

    test::TempDir dir;
    AppDatabase database;
    BlobStore blobs;
    QString stray;
    RetentionPolicy policy = RetentionPolicy::itemCount(kKeep);
};

} // namespace

TEST_F(HousekeepingTest, APruneRunsInBatchesWhileTheMainThreadKeepsWriting)
{
    auto housekeeping = make();
    std::atomic<bool> captured = false;
    QList<qint64> progress;
    QObject::connect(housekeeping.get(), &Housekeeping::pruneProgress, [&](qint64 n) { progress << n; });
    QSignalSpy finished(housekeeping.get(), &Housekeeping::retentionFinished);

    // Held until the main thread has written, so that write lands mid-prune.
    pruneHeldAfterFirstBatch(*housekeeping, [&] { return captured.load(); });
    ClipboardItem fresh;
    fresh.text = QStringLiteral("copied during the prune");
    fresh.contentHash = ContentHasher::hash(QStringView(*fresh.text));
    fresh = ItemRepository(database).capture(fresh);
    captured = true;

    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(finished.at(0).at(0).toLongLong(), kClips - kKeep + 1) << "the new clip pushed one more out";
    EXPECT_EQ(progress.first(), kBatch);
    EXPECT_EQ(progress.size(), 10) << "each batch reported on the main thread";
    EXPECT_EQ(ItemRepository(database).count(), kKeep);
    EXPECT_FALSE(ItemRepository(database).item(fresh.id)->isDeleted());
    EXPECT_EQ(checkConsistent(), kClips - kKeep + 1);
    EXPECT_EQ(files().size(), 5 + 1) << "the files of the five kept clips with one, and the stray";
}

TEST_F(HousekeepingTest, QuitMidPruneStopsBetweenBatchesThenSweeps)
{
    auto housekeeping = make();
    // Held until the quit asks the prune to stop.
    pruneHeldAfterFirstBatch(*housekeeping, [&] { return housekeeping->isStopping(); });
    housekeeping->finish();

    EXPECT_EQ(checkConsistent(), kBatch) << "one whole batch, nothing half-done";
    EXPECT_EQ(ItemRepository(database).count(), kClips - kBatch) << "the rest waits for the next launch";
    const QSet<QString> referenced = ItemRepository(database).referencedBlobNames();
    EXPECT_EQ(files(), referenced) << "the sweep ran after the batch: the stray and pruned files are gone";
    EXPECT_EQ(referenced.size(), (kClips - kBatch) / 10);
}

TEST_F(HousekeepingTest, TheSweepWaitsForThePruneAskedBeforeIt)
{
    auto housekeeping = make();
    QList<QString> order;
    QObject::connect(housekeeping.get(), &Housekeeping::retentionFinished, [&] { order << "prune"; });
    QObject::connect(housekeeping.get(), &Housekeeping::blobGarbageCollected, [&] { order << "sweep"; });
    QSignalSpy swept(housekeeping.get(), &Housekeeping::blobGarbageCollected);

    housekeeping->applyRetention();
    housekeeping->collectBlobGarbage();
    ASSERT_TRUE(swept.wait(10000));
    EXPECT_EQ(order, (QList<QString>{"prune", "sweep"}));
    EXPECT_EQ(files(), ItemRepository(database).referencedBlobNames());
    EXPECT_EQ(files().size(), 5);
}

// Issue 17: a quit with 21,000 clips over the limit pruned them all before the process
// could end. Quitting now prunes one batch; the rest waits for the next run.
TEST_F(HousekeepingTest, QuitWithNoPruneUnderWayPrunesOneBatchThenSweeps)
{
    auto housekeeping = make();
    housekeeping->finish();
    EXPECT_EQ(checkConsistent(), kBatch);
    EXPECT_EQ(ItemRepository(database).count(), kClips - kBatch);
    EXPECT_EQ(files(), ItemRepository(database).referencedBlobNames()) << "the stray and the batch's files are gone";
}

// A save asked for by the session manager does the quit's part (the batch under way, then
// the sweep) but the application runs on: the prune it stopped goes on afterwards.
TEST_F(HousekeepingTest, ASaveMidPruneSweepsAndThePruneGoesOn)
{
    auto housekeeping = make();
    housekeeping->keepApplying(std::chrono::hours(1), std::chrono::hours(1));
    pruneHeldAfterFirstBatch(*housekeeping, [&] { return housekeeping->isStopping(); });
    housekeeping->checkpoint();
    EXPECT_EQ(ItemRepository(database).count(), kClips - kBatch) << "stopped after its batch, as at quit";
    EXPECT_FALSE(files().contains(stray)) << "the sweep ran";
    EXPECT_TRUE(QTest::qWaitFor([&] { return ItemRepository(database).count() == kKeep; }, 10000))
        << ItemRepository(database).count();
}

// Issue 17: retention ran only at launch, at quit and on a setting change, so the history
// grew far past its limit in one session.
TEST_F(HousekeepingTest, WhileRunningAChangeBringsTheHistoryBackWithinTheLimit)
{
    auto housekeeping = make();
    QSignalSpy finished(housekeeping.get(), &Housekeeping::retentionFinished);
    housekeeping->historyChanged();
    QCoreApplication::processEvents();
    EXPECT_EQ(ItemRepository(database).count(), kClips) << "nothing runs before the application does";

    housekeeping->keepApplying(std::chrono::milliseconds(0), std::chrono::hours(1));
    housekeeping->historyChanged();
    housekeeping->historyChanged(); // a burst of changes is one check
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(finished.at(0).at(0).toLongLong(), kClips - kKeep);
    EXPECT_EQ(ItemRepository(database).count(), kKeep);
    EXPECT_EQ(checkConsistent(), kClips - kKeep);

    // Within the limit, a check writes and reports nothing (the sweep queued behind it
    // shows it has run); one clip more is pruned again.
    QSignalSpy swept(housekeeping.get(), &Housekeeping::blobGarbageCollected);
    housekeeping->historyChanged();
    QCoreApplication::processEvents();
    housekeeping->collectBlobGarbage();
    ASSERT_TRUE(swept.wait(10000));
    EXPECT_EQ(finished.size(), 1);
    ClipboardItem fresh;
    fresh.text = QStringLiteral("one more");
    fresh.contentHash = ContentHasher::hash(QStringView(*fresh.text));
    ItemRepository(database).capture(fresh);
    housekeeping->historyChanged();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(finished.size(), 2);
    EXPECT_EQ(finished.at(1).at(0).toLongLong(), 1);
    EXPECT_EQ(ItemRepository(database).count(), kKeep);
}

TEST_F(HousekeepingTest, WhileRunningADaysPolicyIsAppliedOnTheIntervalWithoutAnyChange)
{
    database.writer().write([](Connection &db) {
        db.execute(QStringLiteral("UPDATE item SET createdAt = ? WHERE sequence <= 100"),
                   Timestamp::now() - std::chrono::hours(24 * 40));
    });
    policy = RetentionPolicy::days(30);
    auto housekeeping = make();
    QSignalSpy finished(housekeeping.get(), &Housekeeping::retentionFinished);
    housekeeping->keepApplying(std::chrono::hours(1), std::chrono::milliseconds(5));
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(finished.at(0).at(0).toLongLong(), 100);
    EXPECT_EQ(ItemRepository(database).count(), kClips - 100);
}

// Issue 16: Clear History ran on the main thread and waited there behind a prune batch.
// On the worker it ends a prune under way (it drops all the prune would), keeps pinned
// clips with their files, and sweeps after clearing.
TEST_F(HousekeepingTest, ClearHistoryRunsOnTheWorkerAndEndsAPruneUnderWay)
{
    database.writer().write([](Connection &db) {
        db.execute(QStringLiteral("UPDATE item SET pinned = 1 WHERE sequence IN (10, 20, 25)"));
    });
    auto housekeeping = make();
    std::atomic<bool> cleared = false;
    QList<QString> order;
    QObject::connect(housekeeping.get(), &Housekeeping::retentionFinished,
                     [&](qint64 pruned) { order << QStringLiteral("prune %1").arg(pruned); });
    QObject::connect(housekeeping.get(), &Housekeeping::blobGarbageCollected, [&] { order << "sweep"; });
    QSignalSpy swept(housekeeping.get(), &Housekeeping::blobGarbageCollected);

    // Held until the clear is asked for.
    pruneHeldAfterFirstBatch(*housekeeping, [&] { return cleared.load(); });
    housekeeping->clearHistory(); // returns while the worker is held mid-prune
    cleared = true;

    ASSERT_TRUE(swept.wait(10000));
    EXPECT_EQ(order, (QList<QString>{"prune 100", "sweep"})) << "the prune stopped after its batch";
    EXPECT_EQ(ItemRepository(database).count(), 3);
    const QSet<QString> referenced = ItemRepository(database).referencedBlobNames();
    EXPECT_EQ(referenced.size(), 2) << "clips 10 and 20 have files";
    EXPECT_EQ(files(), referenced);
}

// Issue 32: a clear took each text out of the full-text index one clip at a time (minutes
// for 18,000 clips of 7.5 KB). It is one write now, whose cost does not grow with the
// texts; a quit right after asking for it waits for that write, and leaves every clip
// cleared, the pinned one kept and the index matching the clips.
TEST_F(HousekeepingTest, AClearIsOneWriteThatAQuitLetsEnd)
{
    database.writer().write([](Connection &db) { db.execute(QStringLiteral("UPDATE item SET pinned = 1 WHERE sequence = 7")); });
    auto housekeeping = make();
    QList<QPair<qint64, bool>> ended; // the worker's until finish() has waited for it
    QObject::connect(
        housekeeping.get(), &Housekeeping::clearEnded, housekeeping.get(),
        [&](qint64 upTo, bool succeeded) { ended << qMakePair(upTo, succeeded); }, Qt::DirectConnection);

    housekeeping->clearHistory();
    housekeeping->finish();

    EXPECT_EQ(ended, (QList<QPair<qint64, bool>>{{kClips, true}}));
    EXPECT_EQ(ItemRepository(database).count(), 1);
    EXPECT_TRUE(ItemRepository(database).pinned().value(0).text.has_value());
    database.writer().write([](Connection &db) { test::expectIndexMatchesClips(db); });
}

// Issue 24: "Retention pruned 1 blobs" was logged 239 times in 25 minutes, once per check
// after a copy. Checks while running log it at debug level; a run asked for (launch, quit,
// a new setting) still at info level.
TEST_F(HousekeepingTest, ChecksWhileRunningLogTheirPruneAtDebugLevelARunAskedForAtInfoLevel)
{
    test::LogCapture log("com.kestova.ferrow.app");
    auto housekeeping = make();
    QSignalSpy finished(housekeeping.get(), &Housekeeping::retentionFinished);
    housekeeping->keepApplying(std::chrono::milliseconds(0), std::chrono::hours(1));
    housekeeping->historyChanged();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(log.lines(QtDebugMsg), QStringList{QStringLiteral("Retention pruned 95 blobs")});
    EXPECT_TRUE(log.lines(QtInfoMsg).isEmpty());

    policy = RetentionPolicy::itemCount(kKeep - 10); // the ten oldest left hold one file
    housekeeping->applyRetention();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(log.lines(QtInfoMsg), QStringList{QStringLiteral("Retention pruned 1 blobs")});
}

