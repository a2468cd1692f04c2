/*
 * Builds an index of application desktop entries by walking each applications folder recursively,
 * deriving a file id from each path and reading the file's main group; the first folder that
 * provides an id keeps it. Alongside the entries it keeps two lower-cased lookup tables,
 * StartupWMClass to id and id (plus its last dotted part) to id. match() consults these tables
 * only after an exact id lookup fails.
 */
#include "platform/DesktopEntryIndex.h"

#include "platform/DesktopFile.h"

#include <QDirIterator>
#include <QLocale>
#include <QStandardPaths>

namespace ferrow {

namespace {

// Desktop-file id of a file below an applications folder: the relative path with "/"
// turned into "-" ("kde4/foo.desktop" -> "kde4-foo").
QString fileID(const QString &dir, const QString &path)
{
    // The +1 skips the separator after dir: "/usr/share/applications" and
    // "/usr/share/applications/kde4/foo.desktop" give "kde4/foo.desktop".
    QString relative = path.mid(dir.size() + 1);
    relative.chop(int(qstrlen(".desktop")));
    relative.replace(QLatin1Char('/'), QLatin1Char('-'));
    return relative;
}

// The Name in the user's language when the file has one ("Name[de]"), as the Desktop
// Entry spec's locale matching does in its simplest form.
QString localizedName(const QHash<QString, QString> &keys)
{
    // A locale name such as "de_AT" yields "de", so only the language part is tried, then plain
    // Name.
    const QString language = QLocale().name().section(QLatin1Char('_'), 0, 0);
    return keys.value(QStringLiteral("Name[%1]").arg(language), keys.value(QStringLiteral("Name")));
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
    const QHash<QString, QString> keys = DesktopFile::readMainGroup(path);
    if (keys.value(QStringLiteral("Type")) != QLatin1String("Application")
        || keys.value(QStringLiteral("Hidden")) == QLatin1String("true"))
        return;
    DesktopEntry entry{id, localizedName(keys), keys.value(QStringLiteral("Icon")),
                       keys.value(QStringLiteral("StartupWMClass"))};
    // An entry without a Name falls back to its id, so lists never show a blank label.
    if (entry.name.isEmpty())
        entry.name = id;
    if (!entry.startupWMClass.isEmpty())
        m_byWMClass.insert(entry.startupWMClass.toLower(), id);
    m_byLowerID.insert(id.toLower(), id);
    // Reverse-DNS ids ("org.gnome.TextEditor") are also found by their last part.
    const qsizetype dot = id.lastIndexOf(QLatin1Char('.'));
    // A short part never displaces a full id already present, but a later full id equal to an
    // earlier short part replaces it through the insert above.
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
    // The class hint is tried before the instance, and for each hint StartupWMClass is checked
    // before ids.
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
