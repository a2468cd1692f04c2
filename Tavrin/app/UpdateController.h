#pragma once

#include <QObject>

namespace ferrow {

class Updater;

// Republishes the updater's two flags for the menu and the settings. canCheckForUpdates
// starts false and follows the updater (the first value arrives on the next event-loop
// turn); automaticallyChecks is read from the updater once and written through on every
// assignment. Main thread; the updater outlives it. Notify signals fire on every assignment.
class UpdateController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    Q_PROPERTY(bool automaticallyChecks READ automaticallyChecks WRITE setAutomaticallyChecks NOTIFY automaticallyChecksChanged)

public:
    explicit UpdateController(Updater &updater, QObject *parent = nullptr);

    Updater &controller() const { return m_updater; }
    // Whether this build names a release feed; fixed for the run.
    bool namesReleaseFeed() const;
    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    bool automaticallyChecks() const { return m_automaticallyChecks; }
    void setAutomaticallyChecks(bool enabled);

    // The menu's "Check for Updates…"; does nothing while a check cannot start.
    void checkForUpdates();

Q_SIGNALS:
    void canCheckForUpdatesChanged();
    void automaticallyChecksChanged();

private:
    void refreshCanCheck();

    Updater &m_updater;
    bool m_canCheckForUpdates = false;
    bool m_automaticallyChecks = true;
};

} // namespace ferrow
