#include "SingleInstance.h"

#include "support/Brand.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ferrow {

namespace {

// The XDG base-directory spec: the runtime folder "MUST be owned by the user, and he MUST be
// the only one having read and write access to it. Its Unix access mode MUST be 0700."
bool isPrivateFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 0777) == 0700;
}

std::optional<qint64> readPid(int fd)
{
    char buffer[32] = {};
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    if (n <= 0)
        return std::nullopt;
    bool ok = false;
    const qint64 pid = QByteArray(buffer, int(n)).trimmed().toLongLong(&ok);
    return ok && pid > 0 ? std::optional(pid) : std::nullopt;
}

} // namespace

SingleInstance::SingleInstance(QString lockPath)
    : m_lockPath(std::move(lockPath))
{
}

SingleInstance::~SingleInstance()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

SingleInstance::Claim SingleInstance::claim()
{
    if (m_lockPath.isEmpty()) {
        m_error = ENOENT;
        return Claim::Unavailable;
    }
    if (m_fd < 0) {
        // O_NOFOLLOW: a link planted in the runtime folder must not redirect the open.
        // O_CLOEXEC: programs we start must not inherit, and so keep, the lock.
        m_fd = ::open(QFile::encodeName(m_lockPath).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            m_error = errno;
            return Claim::Unavailable;
        }
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        m_error = errno;
        return m_error == EWOULDBLOCK ? Claim::HeldElsewhere : Claim::Unavailable;
    }
    // The pid only feeds the second copy's message (which then may name no process); the
    // flock alone decides.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(m_fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(m_fd, pid.constData(), size_t(pid.size()), 0);
    }
    return Claim::Acquired;
}

std::optional<qint64> SingleInstance::holder() const
{
    return m_fd >= 0 ? readPid(m_fd) : std::nullopt;
}

QString SingleInstance::runtimeDirectory()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (isPrivateFolder(xdg))
        return xdg;
    // Qt creates and checks /tmp/runtime-<user> (0700, owned by us) when the session has none.
    const QString fallback = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return isPrivateFolder(fallback) ? fallback : QString();
}

QString SingleInstance::lockPathFor(const QString &runtimeDirectory, const QString &dataDirectory)
{
    if (runtimeDirectory.isEmpty() || dataDirectory.isEmpty())
        return {};
    const QByteArray digest = QCryptographicHash::hash(QDir::cleanPath(dataDirectory).toUtf8(), QCryptographicHash::Sha256);
    return QDir(runtimeDirectory).filePath(Brand::bundlePrefix() + QLatin1Char('-')
                                           + QString::fromLatin1(digest.toHex().left(16)) + QStringLiteral(".lock"));
}

bool SingleInstance::anotherCopyIsRunning(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-ferrowSnapshot") == 0)
            return false; // renders sample data in memory and touches no history
    }
    static SingleInstance instance(lockPathFor(runtimeDirectory(), Brand::dataDirectoryPath()));
    const QByteArray name = Brand::name().toUtf8();
    switch (instance.claim()) {
    case Claim::Acquired:
        return false;
    case Claim::HeldElsewhere:
        if (const auto pid = instance.holder())
            std::fprintf(stderr, "%s is already running (process %lld).\n", name.constData(), static_cast<long long>(*pid));
        else
            std::fprintf(stderr, "%s is already running.\n", name.constData());
        return true;
    case Claim::Unavailable:
        // Refusing to start would be worse than the rare second copy this lets through.
        if (instance.lockPath().isEmpty())
            std::fprintf(stderr, "%s found no private runtime folder for its single-instance lock; starting anyway.\n",
                         name.constData());
        else
            std::fprintf(stderr, "%s cannot take its single-instance lock %s: %s; starting anyway.\n", name.constData(),
                         QFile::encodeName(instance.lockPath()).constData(), std::strerror(instance.error()));
        return false;
    }
    return false;
}

} // namespace ferrow
