#include "PrivateFolder.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace ferrow::PrivateFolder {

namespace {

constexpr QFileDevice::Permissions folderPermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// QFileInfo reports the owner's bits twice (ReadOwner and ReadUser); compare the owner,
// group and other bits only.
constexpr QFileDevice::Permissions comparedBits = QFileDevice::ReadOwner | QFileDevice::WriteOwner
    | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
    | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

[[noreturn]] void fail(const QString &path)
{
    throw Failure(QStringLiteral("The folder %1 could not be created or is not private to you.")
                      .arg(QDir::toNativeSeparators(path)));
}

void create(const QString &path)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        fail(path);
    // mkdir fails when another process created the folder meanwhile; the checks below decide.
    QDir().mkdir(path, folderPermissions);
}

} // namespace

void ensure(const QString &path)
{
    if (!QFileInfo::exists(path))
        create(path);
    const QFileInfo info(path);
    if (!info.isDir() || info.ownerId() != ::geteuid())
        fail(path);
    if ((info.permissions() & comparedBits) != folderPermissions
        && !QFile::setPermissions(path, folderPermissions))
        fail(path);
}

} // namespace ferrow::PrivateFolder
