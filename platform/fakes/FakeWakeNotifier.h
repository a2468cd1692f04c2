/*
 * Lets a test fire woke() on demand, as a wake from sleep would.
 */
#pragma once

#include "platform/WakeNotifier.h"

namespace ferrow {

class FakeWakeNotifier final : public WakeNotifier {
    Q_OBJECT
public:
    using WakeNotifier::WakeNotifier;

    void simulateWake() { Q_EMIT woke(); }
};

} // namespace ferrow
