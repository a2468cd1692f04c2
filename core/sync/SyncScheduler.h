#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace ferrow {

// Delays and repeating timers for the sync triggers, so tests can drive the debounce
// and the periodic timer on virtual time. Callbacks run on the thread that owns the
// scheduler (the main thread in the application). Dropping or cancelling a handle
// guarantees its callback never runs again.
class SyncScheduler {
public:
    class Handle {
    public:
        virtual ~Handle() = default;
        virtual void cancel() = 0;
    };

    virtual ~SyncScheduler() = default;

    virtual std::unique_ptr<Handle> after(std::chrono::milliseconds delay, std::function<void()> callback) = 0;
    // First firing one interval after the call; later firings keep the same rhythm.
    virtual std::unique_ptr<Handle> every(std::chrono::milliseconds interval, std::function<void()> callback) = 0;

    // Qt timers (precise, on the calling thread's event loop).
    static std::shared_ptr<SyncScheduler> qtTimers();
};

} // namespace ferrow
