#pragma once

#include <QDir>
#include <QFile>
#include <QString>

namespace ferrow::test {

// Marks the first run done in a test's private config folder, so the first-run guide does
// not take the front when a test starts the real application.
inline bool markFirstRunDone(const QString &configHome)
{
    const QString folder = configHome + QStringLiteral("/Ferrow");
    if (!QDir().mkpath(folder))
        return false;
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile ini(folder + QStringLiteral("/ferrow.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    ini.write("[General]\nferrow.hasCompletedFirstRun.v1=true\n");
    return ini.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace ferrow::test
