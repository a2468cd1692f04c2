/*
 * Keeps one XDG autostart entry named by fileID. status() parses the file's main group to tell
 * missing, foreign, switched off or enabled; registerItem and unregisterItem call it first and
 * refuse any file lacking the marker key. Writing goes through QSaveFile, so an interrupted write
 * leaves the previous file in place. The Exec line comes from execValue so the program path runs
 * as one argument. Failures are thrown as LoginItemFailure with a translated message.
 */
#include "platform/XdgAutostartLoginItem.h"

#include "platform/DesktopFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

namespace ferrow {

namespace {

// Marks files we wrote, so a same-named entry of the user's is never taken for ours.
constexpr auto ownerKey = "X-Ferrow-LoginItem";

// GenericConfigLocation is $XDG_CONFIG_HOME, or ~/.config when it is unset.
QString defaultAutostartDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart");
}

} // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(QString fileID, QString displayName, QString program,
                                             QString autostartDir)
    : m_fileID(std::move(fileID))
    , m_displayName(std::move(displayName))
    , m_program(program.isEmpty() ? QCoreApplication::applicationFilePath() : std::move(program))
    , m_dir(autostartDir.isEmpty() ? defaultAutostartDir() : std::move(autostartDir))
{
    // A slash would place the file outside m_dir; an empty id would name it just ".desktop".
    Q_ASSERT(!m_fileID.isEmpty() && !m_fileID.contains(QLatin1Char('/')));
}

QString XdgAutostartLoginItem::filePath() const
{
    return m_dir + QLatin1Char('/') + m_fileID + QStringLiteral(".desktop");
}

LoginItemStatus XdgAutostartLoginItem::status() const
{
    if (!QFile::exists(filePath()))
        return LoginItemStatus::notRegistered;
    const auto keys = DesktopFile::readMainGroup(filePath());
    // Without ownerKey=true the file belongs to someone else and reads as notFound, whatever it
    // would start.
    if (keys.value(QString::fromLatin1(ownerKey)) != QLatin1String("true"))
        return LoginItemStatus::notFound;
    // Either key turns the entry off while it stays ours, so registerItem rewrites it and
    // unregisterItem removes it.
    if (keys.value(QStringLiteral("Hidden")) == QLatin1String("true")
        || keys.value(QStringLiteral("X-GNOME-Autostart-enabled")) == QLatin1String("false"))
        return LoginItemStatus::notRegistered;
    return LoginItemStatus::enabled;
}

QString XdgAutostartLoginItem::execValue(const QString &program)
{
    // Inside double quotes, ", `, $ and \ are escaped with a backslash; then the string
    // value itself escapes every backslash once more.
    QString quoted;
    // Example: /opt/a b/$x becomes "/opt/a b/\$x" before the outer escape, and 50% becomes 50%%.
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')
            || c == QLatin1Char('\\'))
            quoted.append(QLatin1Char('\\'));
        // A literal percent sign is written %% (field codes start with %).
        if (c == QLatin1Char('%'))
            quoted.append(QLatin1Char('%'));
        quoted.append(c);
    }
    return DesktopFile::escape(QLatin1Char('"') + quoted + QLatin1Char('"'));
}

void XdgAutostartLoginItem::registerItem()
{
    // Only a foreign file is refused; notRegistered and enabled files are rewritten in full.
    if (status() == LoginItemStatus::notFound)
        throw LoginItemFailure(QObject::tr("Another autostart entry named %1 is in the way.")
                                   .arg(m_fileID));
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(m_dir))
        throw LoginItemFailure(QObject::tr("Could not create the autostart folder."));
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        throw LoginItemFailure(QObject::tr("Could not write the autostart entry: %1")
                                   .arg(file.errorString()));
    QTextStream out(&file);
    // No Hidden key and enabled=true, so an entry that had been switched off reads as enabled
    // again.
    out << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=" << DesktopFile::escape(m_displayName) << '\n'
        << "Exec=" << execValue(m_program) << '\n'
        << "X-GNOME-Autostart-enabled=true\n"
        << ownerKey << "=true\n";
    out.flush();
    // Until commit the old file stays untouched; a failed commit discards the temporary copy.
    if (!file.commit())
        throw LoginItemFailure(QObject::tr("Could not write the autostart entry: %1")
                                   .arg(file.errorString()));
}

void XdgAutostartLoginItem::unregisterItem()
{
    if (status() == LoginItemStatus::notFound)
        throw LoginItemFailure(QObject::tr("The autostart entry named %1 is not ours.").arg(m_fileID));
    QFile file(filePath());
    // A file already gone is no error, so unregistering twice succeeds.
    if (file.exists() && !file.remove())
        throw LoginItemFailure(QObject::tr("Could not remove the autostart entry: %1")
                                   .arg(file.errorString()));
}

} // namespace ferrow
