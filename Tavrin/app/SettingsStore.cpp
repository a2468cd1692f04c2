/*
 * Holds the application's settings in memory, loaded once from a QSettings store when constructed.
 * Each setter follows the same order: update the member, emit its change signal, then write and
 * sync the store. Launch at login is the exception: it is read from and written to the login item,
 * not the settings file. preparePrivateFile is separate: it makes sure the settings file and its
 * folder exist as private files.
 */
#include "SettingsStore.h"

#include "LaunchAtLogin.h"

#include "store/PrivateFolder.h"
#include "support/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ferrow {

namespace {

// An INI file gives back every scalar as text, and a one-element list as a plain string.
std::optional<QStringList> storedStringList(const QSettings &settings, const char *key)
{
    // For an INI file, a list of one id comes back as a QString and is wrapped. Any other type,
    // including an absent key, gives nothing.
    const QVariant value = settings.value(QLatin1String(key));
    switch (value.typeId()) {
    case QMetaType::QStringList:
        return value.toStringList();
    case QMetaType::QString:
        return QStringList{value.toString()};
    default:
        return std::nullopt;
    }
}

// Opens without following a link, so a planted link cannot make us create or chmod its target.
bool makePrivateFile(const QString &path, QString &problem)
{
    // O_NOFOLLOW makes the open fail if the last path component is a symbolic link. O_CREAT
    // creates an empty file with mode 0600 when none exists.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        problem = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0;
    // The check uses the open descriptor, not the path, so it inspects the very file that was
    // opened. A directory, device, or file owned by another user is refused.
    if (ok && (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid())) {
        problem = QStringLiteral("it is not a file of yours");
        ok = false;
    } else if (ok && (info.st_mode & 0777) != 0600 && ::fchmod(fd, 0600) != 0) {
        problem = QString::fromLocal8Bit(std::strerror(errno));
        ok = false;
    }
    ::close(fd);
    return ok;
}

} // namespace

bool SettingsStore::preparePrivateFile(const QString &path)
{
    QString problem;
    // A Failure from PrivateFolder::ensure ends up in the same warning as an open or permission
    // error. Either way the caller gets false.
    try {
        PrivateFolder::ensure(QFileInfo(path).absolutePath());
        if (makePrivateFile(path, problem))
            return true;
    } catch (const Failure &failure) {
        problem = failure.description();
    }
    qCWarning(log::app).noquote() << "Settings file" << path << "could not be made private:" << problem;
    return false;
}

SettingsStore::SettingsStore(QSettings &defaults, LoginItem &loginItem, QObject *parent)
    : QObject(parent), m_defaults(defaults), m_loginItem(loginItem)
{
    load();
}

std::optional<bool> SettingsStore::storedBool(const QSettings &settings, const char *key)
{
    // Both a real bool and text are accepted. For example, " TRUE " gives true, while "yes" or a
    // number like "2" gives nothing, so the caller's default applies.
    const QVariant value = settings.value(QLatin1String(key));
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed().toLower();
        if (text == u"true" || text == u"1")
            return true;
        if (text == u"false" || text == u"0")
            return false;
    }
    return std::nullopt;
}

void SettingsStore::load()
{
    const QVariant retention = m_defaults.value(QLatin1String(Keys::retention));
    // Any stored type other than QByteArray is ignored, and so is JSON that fromJson rejects.
    // m_retention then keeps its initial value.
    if (retention.typeId() == QMetaType::QByteArray) {
        try {
            m_retention = RetentionPolicy::fromJson(retention.toByteArray());
        } catch (const Failure &) {
            // Left as stored until the policy is next set; the default applies meanwhile.
        }
    }
    if (const auto ids = storedStringList(m_defaults, Keys::ignoredBundleIDs))
        m_ignoredBundleIDs = QSet<QString>(ids->begin(), ids->end());
    m_pasteAsPlainText = storedBool(m_defaults, Keys::pasteAsPlainText).value_or(false);
    m_hasCompletedFirstRun = storedBool(m_defaults, Keys::hasCompletedFirstRun).value_or(false);
    m_crashReporting = storedBool(m_defaults, Keys::crashReporting).value_or(false);
    // Pasting automatically defaults to on when the key is absent or unreadable; the other flags
    // default to off.
    m_pasteAutomatically = storedBool(m_defaults, Keys::pasteAutomatically).value_or(true);
    m_launchAtLogin = LaunchAtLogin::isEnabled(m_loginItem);
}

void SettingsStore::writeBool(const char *key, bool value)
{
    m_defaults.setValue(QLatin1String(key), value);
    // sync() writes the change to the file at once, rather than waiting for QSettings to do it
    // later.
    m_defaults.sync();
}

void SettingsStore::setRetention(const RetentionPolicy &policy)
{
    m_retention = policy;
    // The signal is emitted before the store is written, so slots already see the new value while
    // the file still holds the old one.
    Q_EMIT retentionChanged();
    persistRetention();
}

void SettingsStore::persistRetention()
{
    const QByteArray json = m_retention.toJson();
    // An empty encoding is never written, so the stored policy is left as it was.
    if (json.isEmpty())
        return;
    m_defaults.setValue(QLatin1String(Keys::retention), json);
    m_defaults.sync();
}

void SettingsStore::setIgnoredBundleIDs(const QSet<QString> &ids)
{
    m_ignoredBundleIDs = ids;
    Q_EMIT ignoredBundleIDsChanged();
    // A QSet has no fixed order, so the stored list's order can change between writes. load()
    // reads it back into a set, so the order never matters.
    m_defaults.setValue(QLatin1String(Keys::ignoredBundleIDs), QStringList(ids.begin(), ids.end()));
    m_defaults.sync();
}

void SettingsStore::setPasteAsPlainText(bool on)
{
    m_pasteAsPlainText = on;
    Q_EMIT pasteAsPlainTextChanged();
    writeBool(Keys::pasteAsPlainText, on);
}

void SettingsStore::setPasteAutomatically(bool on)
{
    m_pasteAutomatically = on;
    Q_EMIT pasteAutomaticallyChanged();
    writeBool(Keys::pasteAutomatically, on);
}

void SettingsStore::setLaunchAtLogin(bool on)
{
    m_launchAtLogin = on;
    Q_EMIT launchAtLoginChanged();
    LaunchAtLogin::set(m_loginItem, on); // the login item is the record; nothing is stored here
}

void SettingsStore::setCrashReporting(bool on)
{
    m_crashReporting = on;
    Q_EMIT crashReportingChanged();
    writeBool(Keys::crashReporting, on);
}

void SettingsStore::setHasCompletedFirstRun(bool done)
{
    m_hasCompletedFirstRun = done;
    Q_EMIT hasCompletedFirstRunChanged();
    writeBool(Keys::hasCompletedFirstRun, done);
}

} // namespace ferrow
