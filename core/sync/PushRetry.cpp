#include "sync/PushRetry.h"

#include <algorithm>

namespace ferrow {

PushRetry::PushRetry(std::shared_ptr<SyncScheduler> scheduler, std::function<void()> due)
    : m_scheduler(std::move(scheduler)), m_due(std::move(due))
{
}

void PushRetry::setTiming(std::chrono::milliseconds start, std::chrono::milliseconds cap)
{
    m_start = start;
    m_cap = cap;
    m_wait = start;
}

bool PushRetry::settle(QStringView table, const QList<PushedRow> &unconfirmed)
{
    if (unconfirmed.isEmpty()) {
        m_wait = m_start;
        if (!m_armed)
            return false;
        release();
        return true;
    }
    for (const PushedRow &row : unconfirmed)
        m_held.m_rows.insert(Held::key(table, row.id), row.updatedAt);
    // Rows left by several pushes before the retry share it; the wait grows per retry.
    if (!m_armed) {
        m_armed = true;
        m_timer = m_scheduler->after(m_wait, [this] {
            release();
            m_due();
        });
        m_wait = std::min(m_wait * 2, m_cap);
    }
    return false;
}

void PushRetry::reset()
{
    release();
    m_wait = m_start;
}

void PushRetry::release()
{
    if (m_timer)
        m_timer->cancel();
    m_armed = false;
    m_held.m_rows.clear();
}

} // namespace ferrow
