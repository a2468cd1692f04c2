#include "platform/DesktopEntryIndex.h"

#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>

namespace ferrow {

namespace {

// Desktop-file id of a file below an applications folder: the relative path with "/"
// turned into "-" ("kde4/foo.desktop" -> "kde4-foo").
QString fileID(const QString &dir, const QString &path)
{
    QString relative = path.mid(dir.size() + 1);
    relative.chop(int(qstrlen(".desktop")));
    relative.replace(QLatin1Char('/'), QLatin1Char('-'));
    return relative;
}

// Unescapes a desktop-entry string value (\s, \n, \t, \r, \\).
QString unescape(QStringView value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out.append(c);
            continue;
        }
        switch (value[++i].unicode()) {
        case 's': out.append(QLatin1Char(' ')); break;
        case 'n': out.append(QLatin1Char('\n')); break;
        case 't': out.append(QLatin1Char('\t')); break;
        case 'r': out.append(QLatin1Char('\r')); break;
        default: out.append(value[i]);
        }
    }
    return out;
}

// The keys of the [Desktop Entry] group. Name is taken in the user's language when the
// file has it ("Name[de]"), as the Desktop Entry spec's locale matching does in its
// simplest form.
QHash<QString, QString> readMainGroup(const QString &path)
{
    QFile file(path);
    QHash<QString, QString> keys;
    constexpr qint64 maxDesktopFileSize = 1 << 20;
    if (file.size() > maxDesktopFileSize || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    const QString language = QLocale().name().section(QLatin1Char('_'), 0, 0);
    const QString localizedName = QStringLiteral("Name[%1]").arg(language);
    bool inMain = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMain = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inMain || eq <= 0 || line.startsWith(QLatin1Char('#')))
            continue;
        const QString key = line.left(eq).trimmed();
        if (key.contains(QLatin1Char('[')) && key != localizedName)
            continue;
        keys.insert(key == localizedName ? QStringLiteral("Name[]") : key,
                    unescape(QStringView(line).mid(eq + 1).trimmed()));
    }
    if (keys.contains(QStringLiteral("Name[]")))
        keys.insert(QStringLiteral("Name"), keys.take(QStringLiteral("Name[]")));
    return keys;
}

} // namespace

DesktopEntryIndex DesktopEntryIndex::load()
{
    return load(QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                          QStringLiteral("applications"),
                                          QStandardPaths::LocateDirectory));
}

DesktopEntryIndex DesktopEntryIndex::load(const QStringList &applicationDirs)
{
    DesktopEntryIndex index;
    for (const QString &dir : applicationDirs) {
        QDirIterator it(dir, {QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            index.add(fileID(dir, path), path);
        }
    }
    return index;
}

void DesktopEntryIndex::add(const QString &id, const QString &path)
{
    if (id.isEmpty() || m_entries.contains(id))
        return; // an earlier folder already provides this id
    const QHash<QString, QString> keys = readMainGroup(path);
    if (keys.value(QStringLiteral("Type")) != QLatin1String("Application")
        || keys.value(QStringLiteral("Hidden")) == QLatin1String("true"))
        return;
    DesktopEntry entry{id, keys.value(QStringLiteral("Name")), keys.value(QStringLiteral("Icon")),
                       keys.value(QStringLiteral("StartupWMClass"))};
    if (entry.name.isEmpty())
        entry.name = id;
    if (!entry.startupWMClass.isEmpty())
        m_byWMClass.insert(entry.startupWMClass.toLower(), id);
    m_byLowerID.insert(id.toLower(), id);
    // Reverse-DNS ids ("org.gnome.TextEditor") are also found by their last part.
    const qsizetype dot = id.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0 && !m_byLowerID.contains(id.mid(dot + 1).toLower()))
        m_byLowerID.insert(id.mid(dot + 1).toLower(), id);
    m_entries.insert(id, std::move(entry));
}

std::optional<DesktopEntry> DesktopEntryIndex::entry(const QString &id) const
{
    const auto it = m_entries.constFind(id);
    if (it == m_entries.cend())
        return std::nullopt;
    return *it;
}

std::optional<DesktopEntry> DesktopEntryIndex::match(const QString &applicationID,
                                                     const QString &wmClass,
                                                     const QString &wmInstance) const
{
    if (!applicationID.isEmpty()) {
        if (auto found = entry(applicationID))
            return found;
    }
    for (const QString &hint : {wmClass, wmInstance}) {
        if (hint.isEmpty())
            continue;
        const QString lower = hint.toLower();
        if (const auto it = m_byWMClass.constFind(lower); it != m_byWMClass.cend())
            return entry(*it);
        if (const auto it = m_byLowerID.constFind(lower); it != m_byLowerID.cend())
            return entry(*it);
    }
    return std::nullopt;
}

} // namespace ferrow
