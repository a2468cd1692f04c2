#include "HistoryFileRebuild.h"

#include "AppDatabase.h"
#include "FullTextIndex.h"
#include "db/Connection.h"
#include "db/DatabaseError.h"
#include "db/FreePages.h"
#include "support/Log.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace ferrow::HistoryFileRebuild {
namespace {

// The schema name the new file is attached under while it is made.
const QString kRebuilt = QStringLiteral("rebuilt");

// Written to the header (user_version, which nothing else uses) of a file whose copy failed
// its check. Such a file is damaged: a copy holds less than the file, from which recovery
// tools read more, and every start would make the same copy again.
constexpr qint64 keptAsItIsMark = 0x4b657074;

QString rebuiltPath(const QString &file)
{
    return file + QStringLiteral(".rebuild");
}

// The new file and what SQLite may make beside it.
QStringList madeBeside(const QString &file)
{
    const QString rebuilt = rebuiltPath(file);
    return {rebuilt, rebuilt + QStringLiteral("-journal"), rebuilt + QStringLiteral("-wal"), rebuilt + QStringLiteral("-shm")};
}

// A rebuild makes only regular files of this user, readable by that user alone
// (AppDatabase::preparePrivateFile; SQLite gives what it makes beside a file that file's
// mode). Anything else at those names is someone else's and is never removed.
std::optional<QString> firstNotOurs(const QString &file)
{
    for (const QString &name : madeBeside(file)) {
        struct stat info {};
        if (::lstat(QFile::encodeName(name).constData(), &info) != 0) {
            if (errno == ENOENT)
                continue;
            return name;
        }
        if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 07777) != 0600)
            return name;
    }
    return std::nullopt;
}

// Removes what a rebuild cut short (by a kill, a stop or a failure) left beside `file`.
// Only while the file is held: another process's rebuild may be writing there otherwise.
void discardUnfinished(const QString &file)
{
    for (const QString &name : madeBeside(file))
        QFile::remove(name);
}

void fail(const QString &what, int error)
{
    throw DatabaseError(SQLITE_IOERR, QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(error))));
}

Outcome skipped(const QString &why)
{
    qCWarning(log::store).noquote() << "The history file's rebuild was skipped:" << why;
    return Outcome::Skipped;
}

// Writes what the file system holds of the folder at `path` to the disk.
void syncFolder(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        fail(QStringLiteral("cannot open %1 to sync it").arg(path), errno);
    const int synced = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (synced != 0)
        fail(QStringLiteral("cannot sync %1").arg(path), error);
}

// Through SQLite's own descriptor of the new file: closing another one would drop every
// lock this process holds on the file, since POSIX record locks belong to the process.
void syncCopy(Connection &db)
{
    sqlite3_file *file = nullptr;
    int rc = sqlite3_file_control(db.handle(), kRebuilt.toUtf8().constData(), SQLITE_FCNTL_FILE_POINTER, &file);
    if (rc == SQLITE_OK)
        rc = file && file->pMethods ? file->pMethods->xSync(file, SQLITE_SYNC_NORMAL) : SQLITE_MISUSE;
    if (rc != SQLITE_OK)
        throw DatabaseError(rc, QStringLiteral("cannot sync the rebuilt history"));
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

// SQLite's exclusive locking mode keeps the lock of the first write transaction until the
// connection closes, for the new file attached later too. Any other connection to the
// file, in any process, holds a shared lock while it is open (in write-ahead-log mode it
// never lets go), so this fails at once while another copy of the application has the
// history open: its file must not be renamed away under it.
bool holdAlone(Connection &db)
{
    db.executeScript(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
    try {
        db.executeScript(QStringLiteral("BEGIN EXCLUSIVE; COMMIT"));
    } catch (const DatabaseError &error) {
        if (error.resultCode() == SQLITE_BUSY)
            return false;
        throw;
    }
    // The old file's log, emptied while nothing else can write it, stays empty through the
    // rename: one with frames beside the new file would be read into it.
    db.executeScript(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    return true;
}

// The copy grows to about the file's size, and merging its index writes the index anew
// before the old one is freed. Twice the file's size holds both and leaves room for the
// writes of other programs meanwhile.
std::optional<QString> spaceShortFor(const QString &file, const FreeSpace &freeSpace)
{
    const qint64 needed = 2 * QFileInfo(file).size();
    const qint64 free = freeSpace(QFileInfo(file).absolutePath());
    if (free >= needed)
        return std::nullopt;
    return QStringLiteral("%1 KiB free beside it, %2 KiB needed").arg(free / 1024).arg(needed / 1024);
}

// Copies the history into `rebuilt` in the mode that gives pages back, then settles its
// index and gives back the pages that frees. The old file is only read.
void makeCopy(Connection &db, const QString &rebuilt)
{
    AppDatabase::preparePrivateFile(rebuilt); // SQLite would make it readable by all
    // Not applied to the old file, which holds tables already; the copy is made in it.
    db.executeScript(QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL"));
    db.execute(QStringLiteral("VACUUM INTO ?"), rebuilt);
    db.execute(QStringLiteral("ATTACH ? AS %1").arg(kRebuilt), rebuilt);
    // A kill discards the new file, so it needs no journal and no sync until it is whole.
    db.executeScript(QStringLiteral("PRAGMA %1.journal_mode = OFF; PRAGMA %1.synchronous = OFF").arg(kRebuilt));
    FullTextIndex::settleCopy(db, kRebuilt);
    db.executeScript(QStringLiteral("PRAGMA %1.incremental_vacuum").arg(kRebuilt));
}

// Makes the copy and checks it. VACUUM INTO copies a damaged page as it is and copies each
// index apart from its table, so a row the damage hides is missing from the copy's table
// but not from its index: only the whole check compares the two (quick_check does not).
// Returns the first problem found in the copy, or in the file while copying it.
std::optional<QString> copyWithProblem(Connection &db, const QString &rebuilt)
{
    try {
        makeCopy(db, rebuilt);
        Statement check(db, QStringLiteral("PRAGMA %1.integrity_check(1)").arg(kRebuilt));
        const QString first = check.step() ? check.text(0) : QString();
        if (first == QLatin1String("ok"))
            return std::nullopt;
        // Said on one line, without the line that names the copy's schema ("*** in database …").
        QStringList lines = first.split(u'\n', Qt::SkipEmptyParts);
        lines.removeIf([](const QString &line) { return line.startsWith(QLatin1String("***")); });
        return lines.join(QLatin1String("; "));
    } catch (const DatabaseError &error) {
        if (error.resultCode() != SQLITE_CORRUPT)
            throw;
        return error.message();
    }
}

void keepAsItIs(Connection &db, const QString &file, const QString &problem)
{
    if (Statement(db, QStringLiteral("SELECT 1 FROM pragma_database_list WHERE name = '%1'").arg(kRebuilt)).step())
        db.executeScript(QStringLiteral("DETACH %1").arg(kRebuilt));
    discardUnfinished(file);
    db.executeScript(QStringLiteral("PRAGMA main.user_version = %1").arg(keptAsItIsMark));
    qCWarning(log::store).noquote() << QStringLiteral("The history file is damaged: a copy of it failed its check (%1)."
                                                      " The file was kept as it is and will not be rebuilt.")
                                           .arg(problem);
}

// The old file's log is copied back and emptied when the file is held. One with frames
// beside the new file would be read into it, whose pages it does not describe.
void expectNoLogOf(const QString &file)
{
    if (QFileInfo(file + QStringLiteral("-wal")).size() > 0)
        throw DatabaseError(SQLITE_BUSY, QStringLiteral("the history file's log is still in use"));
}

// With the file held: the new file stays attached, and so locked, through the rename, so
// that no process opens it under its new name before this connection has closed.
Outcome copyAndReplace(Connection &db, const QString &file, const KeepGoing &keepGoing)
{
    const QString rebuilt = rebuiltPath(file);
    if (const std::optional<QString> problem = copyWithProblem(db, rebuilt)) {
        keepAsItIs(db, file, *problem);
        return Outcome::KeptAsItIs;
    }
    syncCopy(db);
    if (!keepGoing()) {
        discardUnfinished(file);
        return Outcome::Stopped;
    }
    expectNoLogOf(file);
    if (std::rename(QFile::encodeName(rebuilt).constData(), QFile::encodeName(file).constData()) != 0)
        fail(QStringLiteral("cannot put the rebuilt history in place"), errno);
    syncFolder(QFileInfo(file).absolutePath());
    return Outcome::Rebuilt;
}

Outcome rebuildHeld(Connection &db, const QString &file, const KeepGoing &keepGoing, const FreeSpace &freeSpace)
{
    if (!holdAlone(db))
        return skipped(QStringLiteral("another process has the history file open"));
    if (const std::optional<QString> inTheWay = firstNotOurs(file))
        return skipped(QStringLiteral("%1 is in the way, and this application did not make it").arg(*inTheWay));
    discardUnfinished(file);
    if (const std::optional<QString> shortBy = spaceShortFor(file, freeSpace))
        return skipped(*shortBy);
    try {
        return copyAndReplace(db, file, keepGoing);
    } catch (...) {
        discardUnfinished(file);
        throw;
    }
}

} // namespace

bool isNeeded(const AppDatabase &database)
{
    return database.writer().read([](Connection &db) {
        if (FreePages::canGiveBack(db))
            return false;
        Statement mark(db, QStringLiteral("PRAGMA user_version"));
        return !(mark.step() && mark.integer(0) == keptAsItIsMark);
    });
}

qint64 freeSpaceIn(const QString &folder)
{
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(folder).constData(), &info) != 0)
        fail(QStringLiteral("cannot tell the free space in %1").arg(folder), errno);
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

Outcome run(const QString &path, const KeepGoing &keepGoing, const FreeSpace &freeSpace)
{
    // A link stays a link: the file it leads to is rebuilt beside itself, on its own disk.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    const QString file = resolved.isEmpty() ? path : resolved;
    // Another process's hold is not let go within any wait worth a launch.
    DatabaseConfiguration noWait;
    noWait.busyTimeout = std::chrono::milliseconds(0);
    try {
        Connection db(file, Connection::Access::ReadWrite, noWait);
        const Progress progress(db, keepGoing);
        return rebuildHeld(db, file, keepGoing, freeSpace);
    } catch (...) {
        if (!keepGoing())
            return Outcome::Stopped; // interrupted
        throw;
    }
}

} // namespace ferrow::HistoryFileRebuild
