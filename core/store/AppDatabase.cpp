#include "AppDatabase.h"

#include "Migrations.h"
#include "db/DatabasePool.h"
#include "db/DatabaseQueue.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ferrow {

namespace {

// The history holds everything the user copied: the folder is private to the user
// ("MUST be 0700" in the XDG base directory spirit), the files 0600.
constexpr mode_t privateFolderMode = 0700;
constexpr mode_t privateFileMode = 0600;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Creates the folder 0700, or accepts an existing one that belongs to this user and
// tightens its mode; refuses a file in the way or a folder of another user.
void preparePrivateFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::stat(native.constData(), &info) != 0) {
        const QFileInfo folder(path);
        if (!QDir().mkpath(folder.absolutePath()))
            throw AppDatabase::Failure(QStringLiteral("Cannot create the folder %1.").arg(folder.absolutePath()));
        if (::mkdir(native.constData(), privateFolderMode) != 0 && errno != EEXIST)
            throw AppDatabase::Failure(QStringLiteral("Cannot create the data folder %1: %2.").arg(path, systemError(errno)));
        if (::stat(native.constData(), &info) != 0)
            throw AppDatabase::Failure(QStringLiteral("Cannot read the data folder %1: %2.").arg(path, systemError(errno)));
    }
    if (!S_ISDIR(info.st_mode))
        throw AppDatabase::Failure(QStringLiteral("The data folder %1 is in the way: it is not a folder.").arg(path));
    if (info.st_uid != ::geteuid())
        throw AppDatabase::Failure(QStringLiteral("The data folder %1 belongs to another user.").arg(path));
    if ((info.st_mode & 07777) != privateFolderMode && ::chmod(native.constData(), privateFolderMode) != 0)
        throw AppDatabase::Failure(QStringLiteral("Cannot make the data folder %1 private: %2.").arg(path, systemError(errno)));
}

// SQLite creates files 0644 and gives its -wal and -shm files the main file's mode, so the
// main file is made 0600 before SQLite opens it.
void preparePrivateFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, privateFileMode);
    if (fd < 0)
        throw AppDatabase::Failure(QStringLiteral("Cannot create the database file %1: %2.").arg(path, systemError(errno)));
    struct stat info {};
    const bool ok = ::fstat(fd, &info) == 0
        && ((info.st_mode & 07777) == privateFileMode || ::fchmod(fd, privateFileMode) == 0);
    const int error = errno;
    ::close(fd);
    if (!ok)
        throw AppDatabase::Failure(QStringLiteral("Cannot make the database file %1 private: %2.").arg(path, systemError(error)));
}

} // namespace

QString AppDatabase::defaultDirectory()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        throw Failure(QStringLiteral("Cannot locate the user's data folder."));
    const QString path = QDir(base).filePath(QStringLiteral("Ferrow"));
    preparePrivateFolder(path);
    return path;
}

AppDatabase AppDatabase::onDisk()
{
    return onDisk(defaultDirectory());
}

AppDatabase AppDatabase::onDisk(const QString &directory)
{
    preparePrivateFolder(directory);
    const QString path = QDir(directory).filePath(fileName);
    preparePrivateFile(path);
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
