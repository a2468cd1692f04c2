#pragma once

#include "store/RetentionPolicy.h"

#include <QObject>
#include <QSet>
#include <QString>

class QSettings;

namespace ferrow {

class LoginItem;

// The user's settings, loaded once from one settings file and written back on every
// assignment, also one that does not change the value. Unreadable stored values read as
// the defaults and stay as they are until the setting is next assigned. Notify signals
// fire on every assignment. Main thread only; the QSettings and the login item outlive it.
class SettingsStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool pasteAsPlainText READ pasteAsPlainText WRITE setPasteAsPlainText NOTIFY pasteAsPlainTextChanged)
    Q_PROPERTY(bool pasteAutomatically READ pasteAutomatically WRITE setPasteAutomatically NOTIFY pasteAutomaticallyChanged)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY launchAtLoginChanged)
    Q_PROPERTY(bool crashReporting READ crashReporting WRITE setCrashReporting NOTIFY crashReportingChanged)
    Q_PROPERTY(bool hasCompletedFirstRun READ hasCompletedFirstRun WRITE setHasCompletedFirstRun NOTIFY hasCompletedFirstRunChanged)

public:
    struct Keys {
        static constexpr auto retention = "ferrow.retention.v1";
        static constexpr auto ignoredBundleIDs = "ferrow.ignoredBundleIDs.v1";
        static constexpr auto pasteAsPlainText = "ferrow.pasteAsPlainText.v1";
        static constexpr auto pasteAutomatically = "ferrow.pasteAutomatically.v1";
        static constexpr auto crashReporting = "ferrow.crashReporting.v1";
        static constexpr auto hasCompletedFirstRun = "ferrow.hasCompletedFirstRun.v1";
        static constexpr auto hotkeyMigrated = "ferrow.hotkeyMigratedToControlV.v1"; // owned by the composition root
    };

    static constexpr RetentionPolicy kDefaultRetention = RetentionPolicy::itemCount(10000);

    SettingsStore(QSettings &defaults, LoginItem &loginItem, QObject *parent = nullptr);

    QSettings &defaults() const { return m_defaults; }

    RetentionPolicy retention() const { return m_retention; }
    void setRetention(const RetentionPolicy &policy);
    // Writes the policy's JSON under its key; an encoding failure writes nothing.
    void persistRetention();

    QSet<QString> ignoredBundleIDs() const { return m_ignoredBundleIDs; }
    void setIgnoredBundleIDs(const QSet<QString> &ids);
    bool pasteAsPlainText() const { return m_pasteAsPlainText; }
    void setPasteAsPlainText(bool on);
    bool pasteAutomatically() const { return m_pasteAutomatically; }
    void setPasteAutomatically(bool on);
    bool launchAtLogin() const { return m_launchAtLogin; }
    void setLaunchAtLogin(bool on);
    bool crashReporting() const { return m_crashReporting; }
    void setCrashReporting(bool on);
    bool hasCompletedFirstRun() const { return m_hasCompletedFirstRun; }
    void setHasCompletedFirstRun(bool done);

    // Creates the settings file's folder 0700 and the file 0600 (narrowing existing ones) before
    // QSettings first writes it: it holds the ignore list and habits of this user. Refuses a folder
    // or file of another user and a link in the file's place; logs and returns false then.
    static bool preparePrivateFile(const QString &path);

    // A Boolean as stored, or nothing when the key is absent or holds something else.
    static std::optional<bool> storedBool(const QSettings &settings, const char *key);

Q_SIGNALS:
    void retentionChanged();
    void ignoredBundleIDsChanged();
    void pasteAsPlainTextChanged();
    void pasteAutomaticallyChanged();
    void launchAtLoginChanged();
    void crashReportingChanged();
    void hasCompletedFirstRunChanged();

private:
    void load();
    void writeBool(const char *key, bool value);

    QSettings &m_defaults;
    LoginItem &m_loginItem;
    RetentionPolicy m_retention = kDefaultRetention;
    QSet<QString> m_ignoredBundleIDs;
    bool m_pasteAsPlainText = false;
    bool m_pasteAutomatically = true;
    bool m_launchAtLogin = false;
    bool m_crashReporting = false;
    bool m_hasCompletedFirstRun = false;
};

} // namespace ferrow
