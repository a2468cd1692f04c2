/*
 * Backs the scheduler interface with QTimer: after() and every() each wrap one timer in a handle,
 * single-shot for a delay and repeating for an interval, and the handle owns that timer, so the
 * handle's lifetime bounds the callback.
 */
#include "sync/SyncScheduler.h"

#include <QTimer>

namespace ferrow {

namespace {

class TimerHandle final : public SyncScheduler::Handle {
public:
    TimerHandle(std::chrono::milliseconds interval, bool repeating, std::function<void()> callback)
    {
        m_timer.setTimerType(Qt::PreciseTimer); // the period has no tolerance
        m_timer.setSingleShot(!repeating);
        m_timer.setInterval(interval);
        // The timer is the connection's context object, so destroying the handle with its timer
        // also drops the callback.
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(callback));
        m_timer.start();
    }

    void cancel() override { m_timer.stop(); }

private:
    QTimer m_timer;
};

class QtTimers final : public SyncScheduler {
public:
    std::unique_ptr<Handle> after(std::chrono::milliseconds delay, std::function<void()> callback) override
    {
        return std::make_unique<TimerHandle>(delay, false, std::move(callback));
    }

    std::unique_ptr<Handle> every(std::chrono::milliseconds interval, std::function<void()> callback) override
    {
        return std::make_unique<TimerHandle>(interval, true, std::move(callback));
    }
};

} // namespace

std::shared_ptr<SyncScheduler> SyncScheduler::qtTimers()
{
    return std::make_shared<QtTimers>();
}

} // namespace ferrow
