#pragma once

#include <QObject>

namespace ferrow {

// Tells when the machine has woken from sleep. Delivers on the main thread.
class WakeNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~WakeNotifier() override = default;

Q_SIGNALS:
    // Once per wake.
    void woke();
};

} // namespace ferrow
