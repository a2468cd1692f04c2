#pragma once

#include <QHash>
#include <QString>

namespace ferrow::DesktopFile {

// The keys of a desktop file's [Desktop Entry] group, string values unescaped (\s, \n,
// \t, \r, \\). Other groups, such as desktop actions, are left out. Empty when the file is
// missing, unreadable or far larger than any desktop file.
QHash<QString, QString> readMainGroup(const QString &path);

// A string value as a desktop file stores it: backslashes and control characters escaped.
QString escape(QString value);

} // namespace ferrow::DesktopFile
