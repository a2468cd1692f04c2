#include "OlderHistory.h"

#include "db/DatabaseError.h"
#include "store/HistoryFileRebuild.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>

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

namespace {

// The clips found by a lookup of their id, with their text. The ids to look up are read
// both from the table and from its index on id, either of which a damaged page may cut short.
QMap<QString, QString> readableById(const QString &path)
{
    Connection db(path, Connection::Access::ReadWrite, {});
    QSet<QString> ids;
    for (const QString &sql : {QStringLiteral("SELECT id FROM item NOT INDEXED"), QStringLiteral("SELECT id FROM item ORDER BY id")}) {
        try {
            Statement statement(db, sql);
            while (statement.step())
                ids << statement.text(0);
        } catch (const DatabaseError &) {
        }
    }
    QMap<QString, QString> texts;
    for (const QString &id : std::as_const(ids)) {
        try {
            Statement statement(db, QStringLiteral("SELECT coalesce(text, '-') FROM item WHERE id = ?"));
            statement.bind(1, id);
            if (statement.step())
                texts.insert(id, statement.text(0));
        } catch (const DatabaseError &) {
        }
    }
    return texts;
}

QByteArray linkText(const QString &path)
{
    char text[4096] = {};
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), text, sizeof text);
    return length < 0 ? QByteArray() : QByteArray(text, int(length));
}

} // namespace

// Issue 32: a page damaged in an older file was copied as it was and the copy put in the
// file's place unchecked; fewer clips were readable by their id afterwards, and the log
// said the file was rebuilt. A file whose damage stops the copy failed at every start.
TEST(HistoryFileRebuildTest, ADamagedFileIsKeptAsItWasSaidSoOnceAndNotCopiedAgain)
{
    struct Case {
        const char *name;
        qint64 zeroedByte; // besides the fixture's own damage; -1 for none
    };
    const Case cases[] = {
        {"a leaf whose damage the copy hides", -1},
        {"also a leaf of item the copy cannot read", (43 - 1) * 4096}, // its page type
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const QString path = dir.filePath(AppDatabase::fileName);
        ASSERT_TRUE(QFile::copy(QStringLiteral(FERROW_FUZZ_FIXTURES "/rebuild-item-leaf-damaged.sqlite"), path));
        if (row.zeroedByte >= 0) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.seek(row.zeroedByte) && file.putChar(0));
        }
        const QMap<QString, QString> before = readableById(path);
        ASSERT_GT(before.size(), 60);

        for (int start : {1, 2}) {
            SCOPED_TRACE(start);
            LogCapture log("com.kestova.ferrow.store");
            AppDatabase::onDisk(dir.path());
            const QMap<QString, QString> after = readableById(path);
            EXPECT_EQ(after.size(), before.size());
            EXPECT_TRUE(after == before) << "every clip readable by its id before, with the same text";
            EXPECT_TRUE(leftovers(dir.path()).isEmpty());
            EXPECT_EQ(log.lines().size(), start == 1 ? 1 : 0) << log.lines().join('\n').toStdString();
            EXPECT_EQ(log.lines(QtWarningMsg).filter(QStringLiteral("damaged")).size(), start == 1 ? 1 : 0);
            EXPECT_TRUE(log.lines().filter(QStringLiteral("\n")).isEmpty()) << "one line of the log";
        }
    }
}

// Issue 32: a history file reached through a link (to a larger or encrypted disk) was
// rebuilt in the data folder and renamed over the link; the file it led to stayed behind,
// stale and unused.
TEST(HistoryFileRebuildTest, AHistoryFileReachedThroughALinkIsRebuiltWhereItLiesAndTheLinkStays)
{
    TempDir original;
    const QString before = olderHistory(original.path());
    enum class Link { Absolute, Relative, ToALink };
    for (const Link kind : {Link::Absolute, Link::Relative, Link::ToALink}) {
        SCOPED_TRACE(int(kind));
        TempDir root;
        const QString data = root.filePath(QStringLiteral("data"));
        const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
        ASSERT_TRUE(QDir().mkpath(data) && QDir().mkpath(elsewhere));
        const QString target = elsewhere + QStringLiteral("/history.db");
        const QString secondLink = elsewhere + QStringLiteral("/history.link");
        ASSERT_TRUE(QFile::copy(original.filePath(AppDatabase::fileName), target));
        const QByteArray linkTo = QFile::encodeName(kind == Link::Relative ? QStringLiteral("../elsewhere/history.db")
                                                    : kind == Link::ToALink ? secondLink
                                                                            : target);
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(secondLink).constData()), 0);
        const QString link = QDir(data).filePath(AppDatabase::fileName);
        ASSERT_EQ(::symlink(linkTo.constData(), QFile::encodeName(link).constData()), 0);
        const qint64 sizeBefore = QFileInfo(target).size();

        {
            const AppDatabase database = AppDatabase::onDisk(data);
            EXPECT_TRUE(givesBack(database));
            expectTheSameHistory(database, before);
        }
        EXPECT_EQ(linkText(link), linkTo) << "the link stays as it was";
        EXPECT_EQ(linkText(secondLink), QFile::encodeName(target));
        EXPECT_FALSE(QFileInfo(target).isSymLink());
        EXPECT_LT(QFileInfo(target).size(), sizeBefore) << "the file the link leads to holds the rebuilt history";
        EXPECT_TRUE(leftovers(data).isEmpty());
        EXPECT_TRUE(leftovers(elsewhere).isEmpty());
    }
}

