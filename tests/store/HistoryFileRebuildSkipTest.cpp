#include "OlderHistory.h"

#include "store/HistoryFileRebuild.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ferrow;
using namespace ferrow::test;

// A rebuild that cannot be done now is skipped with one line in the log, the history file
// and whatever lies beside it left as they were; a later start tries again.

namespace {

ino_t inodeOf(const QString &path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_ino;
}

} // namespace

// Issue 32: a second running copy of the application on the same history had the file
// renamed away under it: its next capture failed, and the next open found the file malformed.
TEST(HistoryFileRebuildSkipTest, AFileAnotherProcessHasOpenIsLeftForALaterStart)
{
    TempDir dir;
    const QString path = dir.filePath(AppDatabase::fileName);
    const QString before = olderHistory(dir.path());
    const ino_t inode = inodeOf(path);
    int ready[2];
    int go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        // The other running copy: the history open throughout, and a copy captured once the
        // start below is over (the end of `go` says so).
        ::close(ready[0]);
        ::close(go[1]);
        int status = 1;
        try {
            const AppDatabase database(DatabasePool::open(path));
            database.items().count();
            char byte = 'r';
            if (::write(ready[1], &byte, 1) == 1 && ::read(go[0], &byte, 1) == 0) {
                database.items().capture(ItemRepositoryFixture::clip(QStringLiteral("captured by the other copy")));
                status = 0;
            }
        } catch (...) {
        }
        ::_exit(status);
    }
    ::close(ready[1]);
    ::close(go[0]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    {
        LogCapture log("com.kestova.ferrow.store");
        const AppDatabase database = AppDatabase::onDisk(dir.path());
        EXPECT_FALSE(givesBack(database));
        expectTheSameHistory(database, before);
        EXPECT_EQ(inodeOf(path), inode) << "the file stays in place under the other process";
        EXPECT_EQ(log.lines().filter(QStringLiteral("another process")).size(), 1) << log.lines().join('\n').toStdString();
    }
    ::close(go[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other copy's capture after the start";

    const AppDatabase next = AppDatabase::onDisk(dir.path());
    EXPECT_TRUE(givesBack(next));
    EXPECT_EQ(next.items().search(QStringLiteral("captured"), 10).size(), 1);
}

// Issue 32: with free space of 1.1 times the file's size or less, the copy filled the disk
// to its last byte, failed, and did so again at every start.
TEST(HistoryFileRebuildSkipTest, TooLittleFreeSpaceBesideTheFileSkipsTheRebuildBeforeAnyCopy)
{
    TempDir dir;
    const QString path = dir.filePath(AppDatabase::fileName);
    const QString before = olderHistory(dir.path());
    const qint64 size = QFileInfo(path).size();
    const auto always = [] { return true; };
    for (const double shareOfTheSize : {0.0, 1.0, 1.1}) {
        SCOPED_TRACE(shareOfTheSize);
        LogCapture log("com.kestova.ferrow.store");
        QStringList askedAbout;
        const auto freeSpace = [&](const QString &folder) {
            askedAbout << folder;
            return qint64(shareOfTheSize * double(size));
        };
        EXPECT_EQ(HistoryFileRebuild::run(path, always, freeSpace), HistoryFileRebuild::Outcome::Skipped);
        EXPECT_EQ(askedAbout, QStringList{QFileInfo(dir.path()).canonicalFilePath()});
        EXPECT_EQ(log.lines().size(), 1) << log.lines().join('\n').toStdString();
        EXPECT_EQ(log.lines().filter(QStringLiteral("KiB free")).size(), 1);
        EXPECT_TRUE(leftovers(dir.path()).isEmpty());
        EXPECT_EQ(QFileInfo(path).size(), size);
    }
    EXPECT_EQ(HistoryFileRebuild::run(path, always, [&](const QString &) { return 3 * size; }),
              HistoryFileRebuild::Outcome::Rebuilt);
    const AppDatabase database = AppDatabase::onDisk(dir.path());
    EXPECT_TRUE(givesBack(database));
    expectTheSameHistory(database, before);
}

namespace {

// What lies at `path`, told apart by kind and content, without following a link.
QString whatLiesAt(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        return QStringLiteral("a link to ") + info.symLinkTarget();
    if (info.isDir())
        return QStringLiteral("a folder holding ") + QDir(path).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).join(' ');
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("nothing");
    return QStringLiteral("a file of mode %1 holding ").arg(int(info.permissions()), 0, 16) + QString::fromUtf8(file.readAll());
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

// Issue 32: a folder where the copy is made failed the rebuild at every start, and what
// the application had not made at those names (a link, a file others may read) was removed.
TEST(HistoryFileRebuildSkipTest, WhatTheApplicationDidNotMakeWhereTheCopyGoesIsLeftAloneAndTheRebuildSkipped)
{
    TempDir original;
    const QString before = olderHistory(original.path());
    struct Case {
        const char *name;
        const char *suffix; // of the name beside the history file
        void (*make)(const QString &at, const QString &folder);
    };
    const Case cases[] = {
        {"a folder", ".rebuild",
         [](const QString &at, const QString &) {
             QDir().mkpath(at);
             writeFile(at + QStringLiteral("/kept.txt"), "kept");
         }},
        {"a link to a file of the user's", ".rebuild",
         [](const QString &at, const QString &folder) {
             writeFile(folder + QStringLiteral("/notes.txt"), "notes");
             QFile::link(folder + QStringLiteral("/notes.txt"), at);
         }},
        {"a file others may read", ".rebuild",
         [](const QString &at, const QString &) {
             writeFile(at, "the user's");
             QFile::setPermissions(at, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
         }},
        {"a folder beside the copy", ".rebuild-journal", [](const QString &at, const QString &) { QDir().mkpath(at); }},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        ASSERT_TRUE(QFile::copy(original.filePath(AppDatabase::fileName), dir.filePath(AppDatabase::fileName)));
        const QString at = dir.filePath(AppDatabase::fileName + QLatin1String(row.suffix));
        row.make(at, dir.path());
        const QString made = whatLiesAt(at);

        LogCapture log("com.kestova.ferrow.store");
        const AppDatabase database = AppDatabase::onDisk(dir.path());
        EXPECT_FALSE(givesBack(database));
        expectTheSameHistory(database, before);
        EXPECT_EQ(whatLiesAt(at), made);
        EXPECT_EQ(log.lines().size(), 1) << log.lines().join('\n').toStdString();
        EXPECT_EQ(log.lines().filter(QStringLiteral("in the way")).size(), 1);
    }
}
