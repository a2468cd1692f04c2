#include "HistoryFileRebuild.h"

#include "AppDatabase.h"
#include "FullTextIndex.h"
#include "db/Connection.h"
#include "db/DatabaseError.h"
#include "db/FreePages.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace ferrow::HistoryFileRebuild {
namespace {

// The schema name the new file is attached under while it is made.
const QString kRebuilt = QStringLiteral("rebuilt");

QString rebuiltPath(const QString &path)
{
    return path + QStringLiteral(".rebuild");
}

// Removes what a rebuild cut short (by a kill, a stop or a failure) left beside `path`.
void discardUnfinished(const QString &path)
{
    const QString rebuilt = rebuiltPath(path);
    for (const QString &suffix : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(rebuilt + suffix);
}

void fail(const QString &what, int error)
{
    throw DatabaseError(SQLITE_IOERR, QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(error))));
}

// Writes what the file system holds of `path` (a file or a folder) to the disk.
void syncToDisk(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail(QStringLiteral("cannot open %1 to sync it").arg(path), errno);
    const int synced = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (synced != 0)
        fail(QStringLiteral("cannot sync %1").arg(path), error);
}

// Asks `keepGoing` every thousand virtual-machine steps while it lives (some tens of
// microseconds); false interrupts the statement with SQLITE_INTERRUPT.
class Progress {
public:
    Progress(Connection &db, const KeepGoing &keepGoing) : m_db(db), m_keepGoing(keepGoing)
    {
        constexpr int stepsBetweenAsks = 1000;
        sqlite3_progress_handler(m_db.handle(), stepsBetweenAsks, &Progress::ask, this);
    }
    ~Progress() { sqlite3_progress_handler(m_db.handle(), 0, nullptr, nullptr); }
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

private:
    static int ask(void *self) { return static_cast<Progress *>(self)->m_keepGoing() ? 0 : 1; }

    Connection &m_db;
    const KeepGoing &m_keepGoing;
};

// Copies the history into `rebuilt` in the mode that gives pages back, then settles its
// index and gives back the pages that frees. The old file is only read.
void copyInto(const QString &path, const QString &rebuilt, const KeepGoing &keepGoing)
{
    Connection db(path, Connection::Access::ReadWrite, {});
    const Progress progress(db, keepGoing);
    // Not applied to the old file, which holds tables already; the copy is made in it.
    db.executeScript(QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL"));
    db.execute(QStringLiteral("VACUUM INTO ?"), rebuilt);
    db.execute(QStringLiteral("ATTACH ? AS %1").arg(kRebuilt), rebuilt);
    // A kill discards the new file, so it needs no journal and no sync until it is whole.
    db.executeScript(QStringLiteral("PRAGMA %1.journal_mode = OFF; PRAGMA %1.synchronous = OFF").arg(kRebuilt));
    FullTextIndex::settleCopy(db, kRebuilt);
    db.executeScript(QStringLiteral("PRAGMA %1.incremental_vacuum").arg(kRebuilt));
    db.executeScript(QStringLiteral("DETACH %1").arg(kRebuilt));
}

// The old file's log is copied back and removed when its last connection closes. One left
// behind would be read into the new file, whose pages it does not describe.
void expectNoLogOf(const QString &path)
{
    if (QFileInfo(path + QStringLiteral("-wal")).size() > 0)
        throw DatabaseError(SQLITE_BUSY, QStringLiteral("the history file's log is still in use"));
}

void replace(const QString &path, const QString &rebuilt)
{
    syncToDisk(rebuilt);
    expectNoLogOf(path);
    if (std::rename(QFile::encodeName(rebuilt).constData(), QFile::encodeName(path).constData()) != 0)
        fail(QStringLiteral("cannot put the rebuilt history in place"), errno);
    syncToDisk(QFileInfo(path).absolutePath());
}

} // namespace

bool isNeeded(const AppDatabase &database)
{
    return !database.writer().read([](Connection &db) { return FreePages::canGiveBack(db); });
}

bool run(const QString &path, const KeepGoing &keepGoing)
{
    const QString rebuilt = rebuiltPath(path);
    discardUnfinished(path);
    try {
        AppDatabase::preparePrivateFile(rebuilt); // SQLite would make it readable by all
        copyInto(path, rebuilt, keepGoing);
        if (!keepGoing()) {
            discardUnfinished(path);
            return false;
        }
        replace(path, rebuilt);
    } catch (...) {
        discardUnfinished(path);
        if (!keepGoing())
            return false; // interrupted
        throw;
    }
    return true;
}

} // namespace ferrow::HistoryFileRebuild
