#pragma once

#include <QObject>

namespace ferrow {

// Checks for newer releases. Main thread only. Notify signals fire on every assignment.
class Updater : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Updater() override = default;

    // Whether this build names a release feed. Without one nothing ever checks: the
    // package manager keeps the application up to date.
    virtual bool namesReleaseFeed() const = 0;
    // Whether a user-started check can begin now.
    virtual bool canCheckForUpdates() const = 0;
    // Whether checks run on their own schedule; the updater keeps it across launches.
    virtual bool automaticallyChecks() const = 0;
    virtual void setAutomaticallyChecks(bool enabled) = 0;
    // Starts a user-started check and shows its outcome.
    virtual void checkForUpdates() = 0;

Q_SIGNALS:
    void canCheckForUpdatesChanged();
};

} // namespace ferrow
