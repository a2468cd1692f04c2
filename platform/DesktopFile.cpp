/*
 * Reads the main group of a desktop file line by line into a key-value map and escapes values for
 * writing. unescape and escape are inverses for backslash, newline, tab and carriage return, while
 * \s is only read.
 */
#include "platform/DesktopFile.h"

#include <QFile>

namespace ferrow::DesktopFile {

namespace {

QString unescape(QStringView value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A lone trailing backslash is kept as is.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out.append(c);
            continue;
        }
        switch (value[++i].unicode()) {
        case 's': out.append(QLatin1Char(' ')); break;
        case 'n': out.append(QLatin1Char('\n')); break;
        case 't': out.append(QLatin1Char('\t')); break;
        case 'r': out.append(QLatin1Char('\r')); break;
        // Unknown escapes keep the second character: "\;" gives ";" and "\\" gives one backslash.
        default: out.append(value[i]);
        }
    }
    return out;
}

} // namespace

QHash<QString, QString> readMainGroup(const QString &path)
{
    QFile file(path);
    QHash<QString, QString> keys;
    constexpr qint64 maxDesktopFileSize = 1 << 20;
    // The size check comes before opening, so an oversized file is never read; a missing file then
    // fails to open.
    if (file.size() > maxDesktopFileSize || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inMain = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Any other group header ends the main group, so keys of later groups are skipped.
            inMain = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // eq > 0 drops lines that start with '='; for a repeated key the last value wins, and
        // localized keys keep their "[xx]" suffix.
        if (inMain && eq > 0 && !line.startsWith(QLatin1Char('#')))
            keys.insert(line.left(eq).trimmed(), unescape(QStringView(line).mid(eq + 1).trimmed()));
    }
    return keys;
}

QString escape(QString value)
{
    value.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    value.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    value.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    value.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    return value;
}

} // namespace ferrow::DesktopFile
