/*
 * Checks the writer contract on every backend in Backends. Each write runs its body in a
 * transaction that commits when the body returns and rolls back when it throws. Each read runs on
 * a connection that refuses writes. Writes from two threads never overlap, and nesting one access
 * inside another kills the process. The pool backend is then checked on its own: reads that take
 * snapshots while a write is open, its WAL, synchronous and foreign-key settings, the checkpointer
 * copying the log into the main file, and cutBackLog shrinking the log. Separate tests cover
 * independent in-memory queues and failed pool opens that must release every descriptor.
 */
#include "Backends.h"

#include "db/DatabaseError.h"
#include "db/WalCheckpointer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <latch>
#include <stdexcept>
#include <thread>

using namespace ferrow;
using namespace ferrow::test;

namespace {

// Typed fixture: for each Backend type, SetUp opens a fresh database and creates a parent/child
// schema before every test.
template<typename Backend>
class DatabaseWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The database must be open before the schema write that follows.
        db = backend.open();
        // child.parentID references parent(id), which is the foreign key that the rollback test
        // relies on.
        db->write([](Connection &c) {
            c.executeScript(QStringLiteral("CREATE TABLE parent (id TEXT PRIMARY KEY);"
                                           "CREATE TABLE child (id TEXT PRIMARY KEY, parentID TEXT REFERENCES parent(id))"));
        });
    }

    // Counts the rows of a table through a read, so the result shows only what has been committed.
    qint64 count(const QString &table)
    {
        return db->read([&](Connection &c) {
            // The table name is concatenated because SQL identifiers cannot be bound as
            // parameters, so only names written in these tests go here.
            Statement s(c, QStringLiteral("SELECT count(*) FROM ") + table);
            // count(*) always yields exactly one row, so a single step is enough.
            s.step();
            return s.integer(0);
        });
    }

    // Declared before db, so db is destroyed before the backend that opened it.
    Backend backend;
    std::shared_ptr<DatabaseWriter> db;
};

// Runs every TYPED_TEST below once for each type in Backends, with BackendNames naming each
// instantiation.
TYPED_TEST_SUITE(DatabaseWriterTest, Backends, BackendNames);

TYPED_TEST(DatabaseWriterTest, WriteCommitsWhenTheBodyReturnsAndHandsBackItsResult)
{
    // write hands back whatever its body returns; here execute returns the number of rows changed,
    // 2 for two VALUES tuples.
    const qint64 changed = this->db->write([](Connection &c) {
        return c.execute(QStringLiteral("INSERT INTO parent VALUES ('a'), ('b')"));
    });
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(this->count(QStringLiteral("parent")), 2);
}

TYPED_TEST(DatabaseWriterTest, AnExceptionRollsBackEveryStatementOfTheWriteAndPropagates)
{
    // The second failure comes from SQLite itself (a foreign key enforced at once).
    EXPECT_THROW(this->db->write([](Connection &c) {
        // 'a' is inserted before the throw, so the rollback must undo a statement that had already
        // succeeded.
        c.execute(QStringLiteral("INSERT INTO parent VALUES ('a')"));
        throw std::runtime_error("body failed");
    }),
                 std::runtime_error);
    try {
        // 'b' succeeds and then the child row points at a missing parent. The statement fails at
        // once, the DatabaseError leaves the body, and 'b' must be rolled back with it.
        this->db->write([](Connection &c) {
            c.execute(QStringLiteral("INSERT INTO parent VALUES ('b')"));
            c.execute(QStringLiteral("INSERT INTO child VALUES ('c', 'missing')"));
        });
        // Reached only if the write returned normally.
        FAIL() << "no foreign-key error";
    } catch (const DatabaseError &error) {
        // The extended code separates a foreign-key violation from other constraint failures.
        EXPECT_EQ(error.extendedResultCode(), SQLITE_CONSTRAINT_FOREIGNKEY);
    }
    // Zero rows means neither 'a' from the first write nor 'b' from the second stayed.
    EXPECT_EQ(this->count(QStringLiteral("parent")), 0);
    // The connection is usable afterwards: no transaction was left open.
    this->db->write([](Connection &c) { c.execute(QStringLiteral("INSERT INTO parent VALUES ('d')")); });
    EXPECT_EQ(this->count(QStringLiteral("parent")), 1);
}

TYPED_TEST(DatabaseWriterTest, ReadsCannotWrite)
{
    try {
        // The read connection refuses the insert; the primary result code is SQLITE_READONLY
        // whichever extended code accompanies it.
        this->db->read([](Connection &c) { c.execute(QStringLiteral("INSERT INTO parent VALUES ('a')")); });
        FAIL() << "a read wrote";
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.resultCode(), SQLITE_READONLY);
    }
    EXPECT_EQ(this->count(QStringLiteral("parent")), 0);
}

TYPED_TEST(DatabaseWriterTest, WritesFromTwoThreadsAreSerialised)
{
    // Read-modify-write of one counter: lost updates would show if two writes overlapped.
    this->db->write([](Connection &c) {
        // The fixture schema has no counter table, so this test creates its own.
        c.executeScript(QStringLiteral("CREATE TABLE counter (n INTEGER); INSERT INTO counter VALUES (0)"));
    });
    // Each call makes 200 writes, and each write reads n and then stores n + 1. If two bodies
    // overlapped, both could read 5 and both store 6, losing one increment.
    const auto bump = [this] {
        for (int i = 0; i < 200; ++i) {
            this->db->write([](Connection &c) {
                Statement s(c, QStringLiteral("SELECT n FROM counter"));
                s.step();
                const qint64 n = s.integer(0);
                // The ? parameter is bound to n + 1.
                c.execute(QStringLiteral("UPDATE counter SET n = ?"), n + 1);
            });
        }
    };
    // The main thread runs bump at the same time as the other thread, then joins before checking.
    std::thread other(bump);
    bump();
    other.join();
    const qint64 n = this->db->read([](Connection &c) {
        Statement s(c, QStringLiteral("SELECT n FROM counter"));
        s.step();
        return s.integer(0);
    });
    // Two threads times 200 increments gives 400 only when no update was lost.
    EXPECT_EQ(n, 400);
}

TYPED_TEST(DatabaseWriterTest, NestedAccessesStopTheProgramInsteadOfDeadlocking)
{
    // The threadsafe style re-executes the test binary for each death test instead of forking a
    // process that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A write inside a write must end the process with a message containing "do not nest".
    EXPECT_DEATH(this->db->write([this](Connection &) { this->db->write([](Connection &) {}); }), "do not nest");
    // A read inside a write is refused in the same way.
    EXPECT_DEATH(this->db->write([this](Connection &) { this->db->read([](Connection &) {}); }), "do not nest");
}

TEST(DatabasePoolTest, AReadDuringAWriteSeesTheLastCommittedStateWithoutWaiting)
{
    // writer thread:  BEGIN IMMEDIATE, insert 'new' ── inserted.count_down ── wait(readDone) ── COMMIT
    // main thread:                                     inserted.wait ── read: only 'old' ── readDone.count_down
    // then main:      read after the commit sees both
    PoolBackend backend;
    auto db = backend.open();
    db->write([](Connection &c) {
        c.executeScript(QStringLiteral("CREATE TABLE t (x TEXT); INSERT INTO t VALUES ('old')"));
    });
    // Two one-shot latches of count 1 order the two threads as drawn above.
    std::latch inserted(1), readDone(1);
    std::thread writer([&] {
        db->write([&](Connection &c) {
            c.execute(QStringLiteral("INSERT INTO t VALUES ('new')"));
            // Signalled after the insert but before the commit, so the row is written but not yet
            // committed.
            inserted.count_down();
            // Waiting inside the body keeps the write transaction open while the main thread
            // reads.
            readDone.wait();
        });
    });
    inserted.wait();
    // Ordering by x DESC puts 'old' before 'new', because 'o' sorts after 'n'.
    const auto rows = [&] {
        return db->read([](Connection &c) {
            QStringList values;
            Statement s(c, QStringLiteral("SELECT x FROM t ORDER BY x DESC"));
            while (s.step())
                values.append(s.text(0));
            return values;
        });
    };
    // If a read waited for the open write, this would deadlock: the writer only commits after
    // readDone is counted down below.
    EXPECT_EQ(rows(), QStringList{QStringLiteral("old")});
    readDone.count_down();
    writer.join();
    // Once the writer has joined, the commit is visible to a new read.
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("old"), QStringLiteral("new")}));
}

TEST(DatabasePoolTest, AReadIsOneSnapshotEvenWhenAWriteCommitsInTheMiddle)
{
    // main (read):   count = 1 ── between.count_down ── wait(committed) ── count again: still 1
    // other (write):                 between.wait ── insert + COMMIT ── committed.count_down
    PoolBackend backend;
    auto db = backend.open();
    db->write([](Connection &c) { c.executeScript(QStringLiteral("CREATE TABLE t (x); INSERT INTO t VALUES (1)")); });
    std::latch between(1), committed(1);
    std::thread other([&] {
        between.wait();
        db->write([](Connection &c) { c.execute(QStringLiteral("INSERT INTO t VALUES (2)")); });
        committed.count_down();
    });
    // Both counts run inside one read, so they share one snapshot.
    const auto counts = db->read([&](Connection &c) {
        const auto count = [&] {
            Statement s(c, QStringLiteral("SELECT count(*) FROM t"));
            s.step();
            return s.integer(0);
        };
        const qint64 first = count();
        // The write is released only after the first count has fixed the snapshot.
        between.count_down();
        committed.wait();
        // The second count still sees 1 even though the other thread has committed row 2.
        return std::pair(first, count());
    });
    other.join();
    EXPECT_EQ(counts, std::pair(qint64(1), qint64(1)));
}

TEST(DatabasePoolTest, OpensTheFileInWriteAheadLogModeWithNormalSync)
{
    PoolBackend backend;
    auto db = backend.open();
    db->write([](Connection &c) {
        Statement mode(c, QStringLiteral("PRAGMA journal_mode"));
        ASSERT_TRUE(mode.step());
        EXPECT_EQ(mode.text(0), QStringLiteral("wal"));
        Statement sync(c, QStringLiteral("PRAGMA synchronous"));
        ASSERT_TRUE(sync.step());
        EXPECT_EQ(sync.integer(0), 1); // NORMAL
        // A value of 1 means foreign keys are enforced on this connection, which the rollback test
        // above depends on.
        Statement keys(c, QStringLiteral("PRAGMA foreign_keys"));
        ASSERT_TRUE(keys.step());
        EXPECT_EQ(keys.integer(0), 1);
    });
}

TEST(DatabasePoolTest, TheLogIsCopiedBackIntoTheFileByTheCheckpointerNotByTheCommit)
{
    PoolBackend backend;
    // This is the main database file inside the backend's directory.
    const QString path = backend.dir.filePath(QStringLiteral("test.sqlite"));
    // The cast is needed to reach checkpointer(); it relies on PoolBackend::open returning a
    // DatabasePool.
    auto db = std::static_pointer_cast<DatabasePool>(backend.open());
    db->write([](Connection &c) { c.executeScript(QStringLiteral("CREATE TABLE t(b BLOB)")); });
    // Measured after the table exists, so the growth checked below comes only from the inserted
    // rows.
    const qint64 sizeBefore = QFileInfo(path).size();

    // Each row fills a page of its own, so the log passes the checkpoint threshold.
    const QByteArray page(4000, 'x');
    // One write of threshold + 100 rows of 4000 bytes pushes the log past the checkpoint
    // threshold.
    db->write([&](Connection &c) {
        for (int i = 0; i < WalCheckpointer::defaultThresholdFrames + 100; ++i)
            c.execute(QStringLiteral("INSERT INTO t(b) VALUES (?)"), page);
    });

    // The checkpointer runs apart from the commit, so the test polls its round counter for up to
    // 10 seconds.
    QDeadlineTimer deadline(std::chrono::seconds(10));
    while (db->checkpointer().completedRounds() == 0 && !deadline.hasExpired())
        std::this_thread::yield();
    ASSERT_GT(db->checkpointer().completedRounds(), 0);
    // The main file grew by more than threshold × 4000 bytes, so the rows were copied out of the
    // log.
    EXPECT_GT(QFileInfo(path).size(), sizeBefore + qint64(WalCheckpointer::defaultThresholdFrames) * 4000);
}

// Issue 24: after a burst (a bulk prune, an index merge) the log file kept its largest
// size for good.
TEST(DatabasePoolTest, TheLogIsCutBackAfterABurstOnceItHasBeenCopied)
{
    PoolBackend backend;
    // SQLite keeps the write-ahead log beside the database, under the same name with "-wal"
    // appended.
    const QString log = backend.dir.filePath(QStringLiteral("test.sqlite-wal"));
    auto db = std::static_pointer_cast<DatabasePool>(backend.open());
    db->write([](Connection &c) { c.executeScript(QStringLiteral("CREATE TABLE t(b BLOB)")); });
    const QByteArray page(4000, 'x');
    db->write([&](Connection &c) {
        // 3000 rows of 4000 bytes make a log of about 12 MB in a single write.
        for (int i = 0; i < 3000; ++i)
            c.execute(QStringLiteral("INSERT INTO t(b) VALUES (?)"), page);
    });
    // The log must start clearly above the limit, or the final check would prove nothing.
    ASSERT_GT(QFileInfo(log).size(), 3 * DatabasePool::walSizeLimitBytes / 2);

    QDeadlineTimer deadline(std::chrono::seconds(10));
    while (db->checkpointer().completedRounds() == 0 && !deadline.hasExpired())
        std::this_thread::yield();
    ASSERT_GT(db->checkpointer().completedRounds(), 0);
    // The first write after a whole copy starts the log afresh, and cuts its file back.
    db->write([&](Connection &c) { c.execute(QStringLiteral("INSERT INTO t(b) VALUES (?)"), page); });
    // After the cut, the log file is no larger than the limit.
    EXPECT_LE(QFileInfo(log).size(), DatabasePool::walSizeLimitBytes);
}

// Issue 28: writes that follow each other closely (compaction's steps) never let the log
// start afresh on its own, and it took in hundreds of MiB. Cutting it back between them
// restarts it as soon as no reader is on a snapshot older than the copy.
TEST(DatabasePoolTest, CuttingBackTheLogWaitsOnlyForReadersOnOlderSnapshots)
{
    PoolBackend backend;
    const QString log = backend.dir.filePath(QStringLiteral("test.sqlite-wal"));
    auto db = std::static_pointer_cast<DatabasePool>(backend.open());
    const QByteArray page(4000, 'x');
    // Inserts the given number of 4000-byte rows in one write.
    const auto insert = [&](int pages) {
        db->write([&](Connection &c) {
            for (int i = 0; i < pages; ++i)
                c.execute(QStringLiteral("INSERT INTO t(b) VALUES (?)"), page);
        });
    };
    db->write([](Connection &c) { c.executeScript(QStringLiteral("CREATE TABLE t(b BLOB)")); });
    insert(500);

    // Reader:  [---- snapshot before the second write ----]
    // Writer:        [second write]  cutBackLog: false  ...  cutBackLog: true
    std::latch reading(1);
    std::latch released(1);
    std::thread reader([&] {
        db->read([&](Connection &c) {
            // Stepping the statement starts the read transaction, so the snapshot is fixed before
            // the main thread is told to go on.
            Statement(c, QStringLiteral("SELECT count(*) FROM t")).step();
            reading.count_down();
            released.wait();
        });
    });
    reading.wait();
    // These 100 rows are committed after the reader's snapshot, so the reader still needs their
    // frames in the log.
    insert(100);
    // With a bound of 0, cutBackLog must empty the log, which it cannot do while the reader holds
    // its older snapshot.
    EXPECT_FALSE(db->cutBackLog(0)) << "the reader still needs the frames after its snapshot";
    released.count_down();
    reader.join();
    EXPECT_TRUE(db->cutBackLog(0));
    // Once the reader is gone, the log file is truncated to zero bytes and the checkpointer counts
    // no frames.
    EXPECT_EQ(QFileInfo(log).size(), 0);
    EXPECT_EQ(db->checkpointer().logFrames(), 0);

    insert(10);
    // Ten rows take well under 20 pages of 4096 bytes, which shows the log restarted at its start
    // rather than growing from where it was.
    EXPECT_LT(QFileInfo(log).size(), 20 * 4096) << "the log starts again from its beginning";
    // A log already within the bound is left alone and counts as done, so the file keeps its
    // frames.
    EXPECT_TRUE(db->cutBackLog(DatabasePool::walSizeLimitBytes)) << "within the bound there is nothing to do";
    EXPECT_GT(QFileInfo(log).size(), 0);
    // 500 + 100 + 10 rows gives 610.
    EXPECT_EQ(db->read([](Connection &c) {
        Statement count(c, QStringLiteral("SELECT count(*) FROM t"));
        count.step();
        return count.integer(0);
    }), 610);
}

TEST(DatabaseQueueTest, EveryQueueIsADatabaseOfItsOwn)
{
    // Two in-memory queues share nothing, so a table made in one is unknown to the other.
    auto first = DatabaseQueue::openInMemory();
    auto second = DatabaseQueue::openInMemory();
    first->write([](Connection &c) { c.executeScript(QStringLiteral("CREATE TABLE t (x)")); });
    // Preparing a query on a missing table fails with a DatabaseError.
    EXPECT_THROW(second->read([](Connection &c) { c.executeScript(QStringLiteral("SELECT * FROM t")); }),
                 DatabaseError);
}

int openDescriptors()
{
    // Counts the entries of /proc/self/fd, one per open descriptor of this process; this works
    // only where that directory exists.
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

// Each failure below happens inside a connection's set-up; the connection, and the
// statements it kept until then, must be closed all the same.
TEST(DatabasePoolOpenTest, AFailedOpenLeavesNoDescriptorOpen)
{
    TempDir dir;
    const QString notADatabase = dir.filePath(QStringLiteral("noise.sqlite"));
    QFile noise(notADatabase);
    ASSERT_TRUE(noise.open(QIODevice::WriteOnly));
    // The file begins with SQLite's header string, but the rest is filler that does not form a
    // valid database.
    noise.write(QByteArray("SQLite format 3").append('\0').append(QByteArray(4096, '\x5a')));
    noise.close();
    DatabaseConfiguration failingPreparation;
    // The connection runs a statement before throwing, so it has already done work that must be
    // undone on failure.
    failingPreparation.prepareConnection = [](Connection &c) {
        c.execute(QStringLiteral("PRAGMA cache_size = -2000"));
        throw std::runtime_error("preparation failed");
    };
    const struct {
        const char *name;
        QString path;
        DatabaseConfiguration configuration;
    } cases[] = {
        {"not a database", notADatabase, {}},
        {"preparation throws", dir.filePath(QStringLiteral("fresh.sqlite")), failingPreparation},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = openDescriptors();
        // Twenty attempts per case: a leak of even one descriptor per attempt would change the
        // count by at least twenty.
        for (int i = 0; i < 20; ++i)
            EXPECT_ANY_THROW(DatabasePool::open(c.path, c.configuration));
        // Every descriptor opened during the failed attempts has been closed again.
        EXPECT_EQ(openDescriptors(), before);
    }
}

} // namespace
