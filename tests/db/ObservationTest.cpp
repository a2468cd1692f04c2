#include "Backends.h"
#include "support/ObservationRecorder.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

using namespace ferrow;
using namespace ferrow::test;

namespace {

template<typename Backend>
class ObservationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = backend.open();
        db->write([](Connection &c) {
            c.executeScript(QStringLiteral("CREATE TABLE watched (x INTEGER); CREATE TABLE other (x INTEGER)"));
        });
    }

    void insert(const char *table, int value)
    {
        db->write([&](Connection &c) {
            c.execute(QStringLiteral("INSERT INTO %1 VALUES (?)").arg(QLatin1String(table)), value);
        });
    }

    // The observed query: the sum of `watched`.
    static ValueObservation<qint64> watchedSum()
    {
        return ValueObservation<qint64>([](Connection &c) {
            Statement s(c, QStringLiteral("SELECT coalesce(sum(x), 0) FROM watched"));
            s.step();
            return s.integer(0);
        });
    }

    Backend backend;
    std::shared_ptr<DatabaseWriter> db;
    ObservationRecorder<qint64> recorder;
};

TYPED_TEST_SUITE(ObservationTest, Backends, BackendNames);

TYPED_TEST(ObservationTest, DeliversTheFirstValueAtOnceAndLaterOnesQueuedAfterEachCommit)
{
    this->insert("watched", 1);
    this->recorder.start(this->watchedSum(), *this->db);
    ASSERT_EQ(this->recorder.values(), std::vector<qint64>{1}); // before any event loop ran

    this->insert("watched", 2);
    EXPECT_EQ(this->recorder.deliveries(), 1u) << "later values are queued, not delivered inside write()";
    ASSERT_TRUE(this->recorder.waitForDeliveries(2));
    EXPECT_EQ(this->recorder.values().back(), 3);
}

TYPED_TEST(ObservationTest, NothingIsDeliveredForARolledBackWriteAnUnrelatedTableOrAnEqualValue)
{
    this->recorder.start(this->watchedSum(), *this->db);
    EXPECT_THROW(this->db->write([](Connection &c) {
        c.execute(QStringLiteral("INSERT INTO watched VALUES (5)"));
        throw std::runtime_error("abandon");
    }),
                 std::runtime_error);
    this->insert("other", 7);
    this->db->read([](Connection &c) { c.executeScript(QStringLiteral("SELECT * FROM watched")); });
    this->insert("watched", 0); // fetched again, but the sum is the same
    this->insert("watched", 2); // deliveries keep their order: this one comes last
    ASSERT_TRUE(this->recorder.waitForDeliveries(2));
    this->recorder.settle();
    EXPECT_EQ(this->recorder.values(), (std::vector<qint64>{0, 2}));
}

TYPED_TEST(ObservationTest, ChangesThroughTriggersCount)
{
    this->db->write([](Connection &c) {
        c.executeScript(QStringLiteral("CREATE TRIGGER copy AFTER INSERT ON other BEGIN "
                                       "INSERT INTO watched VALUES (new.x * 10); END"));
    });
    this->recorder.start(this->watchedSum(), *this->db);
    this->insert("other", 4);
    ASSERT_TRUE(this->recorder.waitForDeliveries(2));
    EXPECT_EQ(this->recorder.values().back(), 40);
}

// Statements are reused by their text; one used before the trigger existed must not keep
// the list of tables it wrote then.
TYPED_TEST(ObservationTest, ATriggerAddedAfterAStatementWasUsedCounts)
{
    this->insert("other", 1);
    this->db->write([](Connection &c) {
        c.execute(QStringLiteral("CREATE TRIGGER copy AFTER INSERT ON other BEGIN "
                                 "INSERT INTO watched VALUES (new.x * 10); END"));
    });
    this->recorder.start(this->watchedSum(), *this->db);
    this->insert("other", 4);
    ASSERT_TRUE(this->recorder.waitForDeliveries(2));
    EXPECT_EQ(this->recorder.values().back(), 40);
}

TEST(ObservationOnAFileTest, ATriggerAddedByAnotherConnectionCountsAtOnce)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("test.sqlite"));
    const auto db = DatabasePool::open(path);
    const auto insertOther = [&](int value) {
        db->write([&](Connection &c) { c.execute(QStringLiteral("INSERT INTO other VALUES (?)"), value); });
    };
    db->write([](Connection &c) {
        c.executeScript(QStringLiteral("CREATE TABLE watched (x INTEGER); CREATE TABLE other (x INTEGER)"));
    });
    insertOther(1);
    DatabasePool::open(path)->write([](Connection &c) {
        c.executeScript(QStringLiteral("CREATE TRIGGER copy AFTER INSERT ON other BEGIN "
                                       "INSERT INTO watched VALUES (new.x * 10); END"));
    });
    ObservationRecorder<qint64> recorder;
    recorder.start(ValueObservation<qint64>([](Connection &c) {
                       Statement s(c, QStringLiteral("SELECT coalesce(sum(x), 0) FROM watched"));
                       s.step();
                       return s.integer(0);
                   }),
                   *db);
    insertOther(4);
    ASSERT_TRUE(recorder.waitForDeliveries(2));
    EXPECT_EQ(recorder.values().back(), 40);
}

TYPED_TEST(ObservationTest, AWriteOnAnotherThreadIsDeliveredOnTheContextsThread)
{
    this->recorder.start(this->watchedSum(), *this->db);
    std::thread worker([this] { this->insert("watched", 9); });
    worker.join();
    ASSERT_TRUE(this->recorder.waitForDeliveries(2));
    EXPECT_EQ(this->recorder.values().back(), 9);
    EXPECT_EQ(this->recorder.threads().back(), QCoreApplication::instance()->thread());
}

// Pool: main thread            worker
//       start: fetch 1 (0)
//       commit 1 ------------->  fetch 2 waits for the gate
//       commits 2..100           (each only marks the value stale)
//       open the gate ------->   fetch 2 reads 5050, delivers; fetch 3 reads 5050, drops it
// Queue: every fetch runs on the main thread, queued; the 100 commits come before it.
TYPED_TEST(ObservationTest, ABurstOfCommitsCostsAFewFetches)
{
    QThread *const mainThread = QThread::currentThread();
    std::atomic<int> fetches = 0;
    std::atomic<bool> fetchedOffTheMainThread = false;
    std::promise<void> open;
    std::shared_future<void> gate = open.get_future().share();
    this->recorder.start(ValueObservation<qint64>([&](Connection &c) {
                             if (QThread::currentThread() != mainThread) {
                                 fetchedOffTheMainThread = true;
                                 gate.wait();
                             }
                             ++fetches;
                             Statement s(c, QStringLiteral("SELECT coalesce(sum(x), 0) FROM watched"));
                             s.step();
                             return s.integer(0);
                         }),
                         *this->db);
    for (int i = 1; i <= 100; ++i)
        this->insert("watched", i);
    open.set_value();
    ASSERT_TRUE(this->recorder.waitForDeliveries(2));
    this->insert("watched", 1);
    ASSERT_TRUE(this->recorder.waitForDeliveries(3));
    EXPECT_EQ(this->recorder.values(), (std::vector<qint64>{0, 5050, 5051}));
    EXPECT_LE(fetches, 4);
    EXPECT_EQ(fetchedOffTheMainThread, this->db->readsRunBesideWrites());
}

TYPED_TEST(ObservationTest, StopsWhenItsTokenGoes)
{
    this->recorder.start(this->watchedSum(), *this->db);
    this->insert("watched", 1); // queued, but the token goes before the loop runs it
    this->recorder.stop();
    this->insert("watched", 2);
    this->recorder.settle();
    EXPECT_EQ(this->recorder.values(), std::vector<qint64>{0});
}

TYPED_TEST(ObservationTest, AnErrorIsReportedAndTheObservationGoesOn)
{
    ValueObservation<qint64> fragile([](Connection &c) {
        Statement s(c, QStringLiteral("SELECT coalesce(sum(x), 0) FROM watched"));
        s.step();
        if (s.integer(0) == 13)
            throw std::runtime_error("unlucky");
        return s.integer(0);
    });
    this->recorder.start(fragile, *this->db);
    this->insert("watched", 13);
    ASSERT_TRUE(this->recorder.waitForDeliveries(2));
    EXPECT_EQ(this->recorder.errors().size(), 1u);
    this->insert("watched", 1);
    ASSERT_TRUE(this->recorder.waitForDeliveries(3));
    EXPECT_EQ(this->recorder.values().back(), 14);
}

} // namespace
