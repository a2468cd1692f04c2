#include "AppDatabase.h"

#include "Migrations.h"
#include "PrivateFolder.h"
#include "db/DatabasePool.h"
#include "db/DatabaseQueue.h"
#include "support/Brand.h"

#include <QDir>
#include <QFile>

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
    const QString path = Brand::dataDirectoryPath();
    if (path.isEmpty())
        throw Failure(QStringLiteral("Cannot locate the user's data folder."));
    PrivateFolder::ensure(path);
    return path;
}

AppDatabase AppDatabase::onDisk()
{
    return onDisk(defaultDirectory());
}

AppDatabase AppDatabase::onDisk(const QString &directory)
{
    PrivateFolder::ensure(directory);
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
