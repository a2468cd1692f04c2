#pragma once

#include "platform/WakeNotifier.h"

#include <QDBusConnection>

namespace ferrow {

// Wake from sleep as logind announces it: org.freedesktop.login1.Manager
// PrepareForSleep(false) on the system bus. Without a system bus or logind it stays
// silent and logs once.
class LogindWakeNotifier final : public WakeNotifier {
    Q_OBJECT
public:
    // Listens on the system bus; tests pass a private bus.
    explicit LogindWakeNotifier(QDBusConnection bus = QDBusConnection::systemBus(),
                                QObject *parent = nullptr);

    bool isConnected() const { return m_connected; }

private Q_SLOTS:
    void onPrepareForSleep(bool start);

private:
    bool m_connected = false;
};

} // namespace ferrow
