/*
 * Opens the history database and hands back a migrated handle. defaultDirectory locates the data
 * folder and makes it private. The on-disk path then makes the file 0600 and opens it through a
 * pool. When HistoryFileRebuild reports the file needs it, that handle is dropped, the file is
 * rebuilt once and opened again. Every handle, including inMemory's queue, comes from the
 * constructor, which runs the migrations first, so no unmigrated AppDatabase exists.
 */
#include "AppDatabase.h"

#include "HistoryFileRebuild.h"
#include "Migrations.h"
#include "PrivateFolder.h"
#include "db/DatabasePool.h"
#include "db/DatabaseQueue.h"
#include "support/Brand.h"
#include "support/Log.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ferrow {

namespace {

constexpr mode_t privateFileMode = 0600;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A failed rebuild costs only the pages it would have given back: the old file stays.
void rebuildOnce(const QString &path, const AppDatabase::KeepGoing &keepGoing)
{
    // Read before the rebuild only so the log can report the size change in KiB.
    const qint64 before = QFileInfo(path).size();
    QElapsedTimer timer;
    timer.start();
    try {
        switch (HistoryFileRebuild::run(path, keepGoing)) {
        case HistoryFileRebuild::Outcome::Rebuilt:
            qCInfo(log::store) << "History file rebuilt to give back free pages:" << before / 1024 << "KiB before,"
                               << QFileInfo(path).size() / 1024 << "KiB after, in" << timer.elapsed() << "ms";
            break;
        case HistoryFileRebuild::Outcome::Stopped:
            qCInfo(log::store) << "The history file's rebuild was stopped; the next start does it";
            break;
        case HistoryFileRebuild::Outcome::Skipped:
        case HistoryFileRebuild::Outcome::KeptAsItIs:
            break; // the rebuild said why
        }
    } catch (const Failure &failure) {
        qCWarning(log::store).noquote() << "Rebuilding the history file failed:" << failure.description();
    }
}

} // namespace

void AppDatabase::preparePrivateFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // No O_TRUNC, so an existing database opens untouched; the mode argument applies only when the
    // file is created, which is why the mode is checked afterwards.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, privateFileMode);
    if (fd < 0)
        throw Failure(QStringLiteral("Cannot create the database file %1: %2.").arg(path, systemError(errno)));
    struct stat info {};
    // Masking with 07777 keeps only the permission bits; fchmod runs only when they differ, and if
    // fstat fails the short-circuit leaves its errno for the message.
    const bool ok = ::fstat(fd, &info) == 0
        && ((info.st_mode & 07777) == privateFileMode || ::fchmod(fd, privateFileMode) == 0);
    // Saved before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (!ok)
        throw Failure(QStringLiteral("Cannot make the database file %1 private: %2.").arg(path, systemError(error)));
}

QString AppDatabase::defaultDirectory()
{
    const QString path = Brand::dataDirectoryPath();
    if (path.isEmpty())
        throw Failure(QStringLiteral("Cannot locate the user's data folder."));
    PrivateFolder::ensure(path);
    return path;
}

AppDatabase AppDatabase::onDisk(const KeepGoing &keepGoing)
{
    return onDisk(defaultDirectory(), keepGoing);
}

AppDatabase AppDatabase::onDisk(const QString &directory, const KeepGoing &keepGoing)
{
    PrivateFolder::ensure(directory);
    const QString path = QDir(directory).filePath(fileName);
    preparePrivateFile(path);
    {
        AppDatabase database(DatabasePool::open(path));
        // Returning moves the handle out; otherwise it is destroyed at the closing brace, before
        // the rebuild starts.
        if (!HistoryFileRebuild::isNeeded(database))
            return database;
    } // closed: the rebuild has the file to itself
    // An empty keepGoing becomes one that always answers true, so the rebuild runs to the end.
    rebuildOnce(path, keepGoing ? keepGoing : [] { return true; });
    // Reached whatever the rebuild's outcome, since rebuildOnce swallows Failure: a failed or
    // stopped rebuild still opens the old file.
    return AppDatabase(DatabasePool::open(path));
}

AppDatabase AppDatabase::inMemory()
{
    return AppDatabase(DatabaseQueue::openInMemory());
}

AppDatabase::AppDatabase(std::shared_ptr<DatabaseWriter> writer)
    : m_writer(std::move(writer))
{
    Migrations::migrator().migrate(*m_writer);
}

} // namespace ferrow
