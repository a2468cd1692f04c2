/*
 * Mirrors the updater's two flags. The constructor seeds automaticallyChecks from the updater and
 * queues a first refresh of canCheckForUpdates. Every later updater notice queues another refresh,
 * which rereads the live flag.
 */
#include "UpdateController.h"

#include "platform/Updater.h"

#include <QPointer>

namespace ferrow {

UpdateController::UpdateController(Updater &updater, QObject *parent) : QObject(parent), m_updater(updater)
{
    setAutomaticallyChecks(m_updater.automaticallyChecks());
    // Each notice, the first one included, reads the updater's flag as it is when handled.
    connect(&m_updater, &Updater::canCheckForUpdatesChanged, this, &UpdateController::refreshCanCheck,
            Qt::QueuedConnection);
    QMetaObject::invokeMethod(this, &UpdateController::refreshCanCheck, Qt::QueuedConnection);
}

bool UpdateController::namesReleaseFeed() const
{
    return m_updater.namesReleaseFeed();
}

void UpdateController::setAutomaticallyChecks(bool enabled)
{
    // The signal fires before the updater is told, so a handler that asks the updater directly
    // still sees the old value.
    m_automaticallyChecks = enabled;
    Q_EMIT automaticallyChecksChanged();
    m_updater.setAutomaticallyChecks(enabled);
}

void UpdateController::checkForUpdates()
{
    if (m_updater.canCheckForUpdates())
        m_updater.checkForUpdates();
}

void UpdateController::refreshCanCheck()
{
    m_canCheckForUpdates = m_updater.canCheckForUpdates();
    Q_EMIT canCheckForUpdatesChanged();
}

} // namespace ferrow
