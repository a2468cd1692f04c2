/*
 * Implements the sync scheduler over a virtual clock that only advance() moves. after() and
 * every() store shared entries holding an absolute due time, an interval (0 for a one-shot) and an
 * insertion order, and hand back handles that refer to them weakly. Each pass of advance() fires
 * the earliest alive entry due by the target time, sets the clock to that entry's due time first,
 * then removes dead entries once no more are due.
 */
#pragma once

#include "sync/SyncScheduler.h"

#include <QList>

#include <algorithm>
#include <memory>

namespace ferrow::test {

// Virtual time for the sync triggers: nothing fires until advance(). Due callbacks run in
// due order (ties in the order they were scheduled); a repeating timer re-arms from its
// scheduled time, so it never drifts.
class ManualScheduler final : public SyncScheduler {
public:
    std::unique_ptr<Handle> after(std::chrono::milliseconds delay, std::function<void()> callback) override
    {
        // An interval of zero marks a one-shot delay.
        return add(delay, std::chrono::milliseconds(0), std::move(callback));
    }

    std::unique_ptr<Handle> every(std::chrono::milliseconds interval, std::function<void()> callback) override
    {
        // The first firing comes one interval from now, not at once.
        return add(interval, interval, std::move(callback));
    }

    void advance(std::chrono::milliseconds by)
    {
        const qint64 until = m_now + by.count();
        while (true) {
            std::shared_ptr<Entry> next;
            for (const auto &entry : m_entries) {
                // A linear scan for the earliest alive entry due by `until`; a due-time tie goes
                // to the lower order, the one scheduled first.
                if (entry->alive && entry->due <= until && (!next || entry->due < next->due
                                                             || (entry->due == next->due && entry->order < next->order)))
                    next = entry;
            }
            if (!next)
                break;
            // The clock stands at the due time while the callback runs, so timers it schedules
            // count from then. One due by `until` still fires in this same call, because the scan
            // restarts after each callback.
            m_now = next->due;
            // Re-arming from the due time, not from the clock: every(100ms) with advance(250ms)
            // fires at 100 and 200, and is next due at 300.
            if (next->interval > 0)
                next->due += next->interval;
            else
                next->alive = false;
            next->callback();
        }
        // The clock always ends at the target, even when nothing fired.
        m_now = until;
        // Dead entries are dropped only here, so a cancel during the loop just clears the flag; a
        // handle whose entry is gone finds nothing to lock.
        m_entries.removeIf([](const auto &entry) { return !entry->alive; });
    }

    qint64 now() const { return m_now; }
    // Delays (not repeating timers) waiting to fire.
    int pendingDelays() const
    {
        return int(std::count_if(m_entries.begin(), m_entries.end(),
                                 [](const auto &e) { return e->alive && e->interval == 0; }));
    }
    int pending() const
    {
        return int(std::count_if(m_entries.begin(), m_entries.end(), [](const auto &e) { return e->alive; }));
    }

private:
    struct Entry {
        qint64 due = 0;
        qint64 interval = 0;
        quint64 order = 0;
        bool alive = true;
        std::function<void()> callback;
    };

    class EntryHandle final : public Handle {
    public:
        explicit EntryHandle(std::weak_ptr<Entry> entry) : m_entry(std::move(entry)) {}
        // Dropping a handle cancels its timer.
        ~EntryHandle() override { cancel(); }
        void cancel() override
        {
            if (auto entry = m_entry.lock())
                entry->alive = false;
        }

    private:
        std::weak_ptr<Entry> m_entry;
    };

    std::unique_ptr<Handle> add(std::chrono::milliseconds delay, std::chrono::milliseconds interval,
                                std::function<void()> callback)
    {
        auto entry = std::make_shared<Entry>();
        entry->due = m_now + delay.count();
        entry->interval = interval.count();
        // A counter that only grows, giving a total order for entries due at the same time.
        entry->order = m_order++;
        entry->callback = std::move(callback);
        m_entries.append(entry);
        return std::make_unique<EntryHandle>(entry);
    }

    qint64 m_now = 0;
    quint64 m_order = 0;
    QList<std::shared_ptr<Entry>> m_entries;
};

} // namespace ferrow::test
