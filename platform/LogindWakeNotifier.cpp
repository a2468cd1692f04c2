/*
 * Turns logind's PrepareForSleep signal on the given bus into woke(); the constructor subscribes
 * once and records whether that worked.
 */
#include "platform/LogindWakeNotifier.h"

#include "platform/PlatformLog.h"


namespace ferrow {

LogindWakeNotifier::LogindWakeNotifier(QDBusConnection bus, QObject *parent)
    : WakeNotifier(parent)
{
    // No subscription is attempted on an unconnected bus; a failed one leaves m_connected false,
    // so woke() is never emitted.
    m_connected = bus.isConnected()
        && bus.connect(QStringLiteral("org.freedesktop.login1"),
                       QStringLiteral("/org/freedesktop/login1"),
                       QStringLiteral("org.freedesktop.login1.Manager"),
                       QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool)));
    if (!m_connected)
        qCInfo(log::platform) << "No logind on the system bus: wake from sleep goes unnoticed";
}

void LogindWakeNotifier::onPrepareForSleep(bool start)
{
    // logind sends true before suspending and false after resuming.
    if (!start)
        Q_EMIT woke();
}

} // namespace ferrow
