#include "ItemRepositoryFixture.h"

#include "db/DatabasePool.h"
#include "db/FreePages.h"
#include "store/HistoryFileRebuild.h"
#include "support/FullTextIndexCheck.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace ferrow;
using namespace ferrow::test;

namespace {

const QString kEverything = QStringLiteral("SELECT group_concat(r || ' ' || id || ' ' || coalesce(text, '-'), ';')"
                                           " FROM (SELECT rowid AS r, id, text FROM item ORDER BY rowid)");

QString everything(Connection &db)
{
    Statement statement(db, kEverything);
    statement.step();
    return statement.text(0);
}

// A history in a file of an earlier version: write-ahead logging was switched on before
// any table, which fixed the file in the mode that never gives pages back. Pruned, and with
// rows gone for good that leave gaps a renumbering copy would close.
QString olderHistory(const QString &folder)
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(AppDatabase::fileName);
    Connection(path, Connection::Access::ReadWrite, {}).executeScript(QStringLiteral("PRAGMA journal_mode = WAL"));
    const AppDatabase database(DatabasePool::open(path)); // as earlier versions opened it
    const ItemRepository items = database.items();
    std::mt19937 random(28);
    for (int i = 0; i < 300; ++i) {
        QString text = QStringLiteral("clip%1").arg(i);
        for (int word = 0; word < (i % 50 == 0 ? 2000 : 8); ++word)
            text += QStringLiteral(" w%1").arg(random() % 3000);
        items.capture(ItemRepositoryFixture::clip(text));
    }
    items.prune(RetentionPolicy::itemCount(100));
    database.writer().write([](Connection &db) { db.execute(QStringLiteral("DELETE FROM item WHERE rowid % 7 = 0")); });
    EXPECT_FALSE(database.writer().read([](Connection &db) { return FreePages::canGiveBack(db); }));
    return database.writer().read([](Connection &db) { return everything(db); });
}

bool givesBack(const AppDatabase &database)
{
    return database.writer().read([](Connection &db) { return FreePages::canGiveBack(db); });
}

QStringList leftovers(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.rebuild*")}, QDir::Files);
}

// What every test checks of a history opened after a rebuild, whole or cut short.
void expectTheSameHistory(const AppDatabase &database, const QString &before)
{
    database.writer().write([&](Connection &db) {
        EXPECT_EQ(everything(db), before) << "every clip, with its rowid and its text";
        expectIndexMatchesClips(db);
    });
    EXPECT_EQ(ItemRepositoryFixture::ids(database.items().search(QStringLiteral("clip250"), 10)).size(), 1);
}

} // namespace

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
        ASSERT_TRUE(HistoryFileRebuild::run(copyOfTheOlderFile(dry), [&] { return ++asksInAll > 0; }));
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
