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
