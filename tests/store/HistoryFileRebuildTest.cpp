#include "OlderHistory.h"

#include "store/HistoryFileRebuild.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace ferrow;
using namespace ferrow::test;

// Issue 28: the rebuild ran in place on the housekeeping worker, holding the writer for
// seconds (a copy or a pin froze the application meanwhile) and taking the whole file into
// the write-ahead log. It now runs once, when the history is opened, into a new file.
TEST(HistoryFileRebuildTest, AnOlderFileIsRebuiltWhenOpenedKeepingEveryClipAndItsPlaceInTheIndex)
{
    TempDir dir;
    const QString path = dir.filePath(AppDatabase::fileName);
    const QString before = olderHistory(dir.path());
    const qint64 sizeBefore = QFileInfo(path).size();

    const AppDatabase database = AppDatabase::onDisk(dir.path());

    EXPECT_TRUE(givesBack(database));
    EXPECT_FALSE(HistoryFileRebuild::isNeeded(database));
    EXPECT_EQ(database.writer().read([](Connection &db) { return FreePages::freeCount(db); }), 0);
    EXPECT_LT(QFileInfo(path).size(), sizeBefore);
    EXPECT_EQ(QFileInfo(path).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions());
    EXPECT_TRUE(leftovers(dir.path()).isEmpty());
    expectTheSameHistory(database, before);
}

TEST(HistoryFileRebuildTest, AStoppedRebuildLeavesTheFileAsItWasAndTheNextStartDoesIt)
{
    TempDir dir;
    const QString before = olderHistory(dir.path());
    for (int asksBeforeStopping : {0, 1, 4}) {
        SCOPED_TRACE(asksBeforeStopping);
        int asks = 0;
        const AppDatabase stopped = AppDatabase::onDisk(dir.path(), [&] { return asks++ < asksBeforeStopping; });
        EXPECT_FALSE(givesBack(stopped));
        EXPECT_TRUE(leftovers(dir.path()).isEmpty());
        expectTheSameHistory(stopped, before);
    }
    const AppDatabase next = AppDatabase::onDisk(dir.path());
    EXPECT_TRUE(givesBack(next));
    expectTheSameHistory(next, before);
}

// A kill -9 at any moment of the rebuild: the file in the history's place is complete and
// linked to its index, whichever it is, and the next start finishes the rebuild.
TEST(HistoryFileRebuildTest, AKillAtAnyMomentLeavesACompleteHistoryAndTheNextStartFinishesIt)
{
    TempDir original;
    const QString before = olderHistory(original.path());
    const auto copyOfTheOlderFile = [&](const TempDir &dir) {
        QFile::copy(original.filePath(AppDatabase::fileName), dir.filePath(AppDatabase::fileName));
        return dir.filePath(AppDatabase::fileName);
    };
    int asksInAll = 0;
    {
        TempDir dry;
        ASSERT_EQ(HistoryFileRebuild::run(copyOfTheOlderFile(dry), [&] { return ++asksInAll > 0; }),
                  HistoryFileRebuild::Outcome::Rebuilt);
    }
    ASSERT_GT(asksInAll, 8);

    // Killed at the n-th time it asks whether to go on; past the last ask, once it is done.
    for (int n : {1, 2, asksInAll / 8, asksInAll / 4, asksInAll / 2, asksInAll * 3 / 4, asksInAll - 1, asksInAll,
                  asksInAll + 1}) {
        SCOPED_TRACE(n);
        TempDir dir;
        const QString path = copyOfTheOlderFile(dir);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int asks = 0;
            HistoryFileRebuild::run(path, [&] {
                if (++asks >= n)
                    ::raise(SIGKILL);
                return true;
            });
            ::raise(SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        {
            Connection left(path, Connection::Access::ReadWrite, {});
            EXPECT_EQ(everything(left), before) << "the file in the history's place is complete";
            expectIndexMatchesClips(left);
        }
        const AppDatabase next = AppDatabase::onDisk(dir.path());
        EXPECT_TRUE(givesBack(next));
        EXPECT_TRUE(leftovers(dir.path()).isEmpty());
        expectTheSameHistory(next, before);
    }
}
