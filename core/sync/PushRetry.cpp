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

void PushRetry::settle(QStringView table, const QList<PushedRow> &unconfirmed)
{
    m_unansweredSince.reset();
    m_storedUnanswered.clear();
    hold(table, unconfirmed);
}

void PushRetry::failedOnTheWay(QStringView table, const QList<PushedRow> &sent, quint64 heardWhenSent)
{
    const bool heardMeanwhile = m_unansweredSince && m_heard > *m_unansweredSince;
    m_unansweredSince = heardWhenSent;
    QList<PushedRow> waiting;
    for (const PushedRow &row : sent) {
        const QString key = Held::key(table, row.id);
        if (heardMeanwhile)
            m_storedUnanswered.insert(key);
        if (m_storedUnanswered.contains(key))
            waiting.append(row);
    }
    hold(table, waiting);
}

void PushRetry::hold(QStringView table, const QList<PushedRow> &rows)
{
    if (rows.isEmpty())
        return;
    // Rows left by several pushes before the retry share it; the wait grows per retry.
    const bool armed = m_held.size() > 0;
    for (const PushedRow &row : rows)
        m_held.m_rows.insert(Held::key(table, row.id), row.updatedAt);
    if (armed)
        return;
    if (m_calm)
        m_calm->cancel();
    m_timer = m_scheduler->after(m_wait, [this] {
        release();
        m_calm = m_scheduler->after(m_cap, [this] { m_wait = m_start; });
        m_due();
    });
    m_wait = std::min(m_wait * 2, m_cap);
}

void PushRetry::reset()
{
    m_unansweredSince.reset();
    m_storedUnanswered.clear();
    release();
    if (m_calm)
        m_calm->cancel();
    m_wait = m_start;
}

void PushRetry::release()
{
    if (m_timer)
        m_timer->cancel();
    m_held.m_rows.clear();
}

} // namespace ferrow
