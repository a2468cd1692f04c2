#include "sync/PushRetry.h"

#include <algorithm>

namespace ferrow {

namespace {

// What a failed push tells of its rows.
enum class Fate {
    notArrived, // the service cannot have stored them
    unknown,    // it may have stored them without a word
    answered,   // it said what it did with them
};

Fate fateOf(const BackendFailure &failure)
{
    // Nothing went out: no token, the connection refused, the name or TLS failing.
    if (!failure.wasSent())
        return Fate::notArrived;
    // A time-out or a lost connection after the request went out.
    if (failure.kind() != BackendFailure::Kind::Server)
        return Fate::unknown;
    // The service's own error; a 503 is it saying it could not serve (its database away).
    if (failure.isFromService())
        return failure.status() == 503 ? Fate::notArrived : Fate::answered;
    // A success whose body could not be read is an answer, however poor. Any other page came
    // from a gateway or proxy, which may have passed the request on: a 502 or 504 can come
    // after the service committed.
    return failure.status() / 100 == 2 ? Fate::answered : Fate::unknown;
}

} // namespace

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

void PushRetry::settle(QStringView table, const QList<PushedRow> &unconfirmed, const QList<PushedRow> &confirmed)
{
    forget(table, unconfirmed);
    forget(table, confirmed);
    hold(table, unconfirmed);
}

void PushRetry::failed(QStringView table, const QList<PushedRow> &sent, const BackendFailure &failure)
{
    switch (fateOf(failure)) {
    case Fate::notArrived:
        break;
    case Fate::unknown:
        failedUnanswered(table, sent);
        break;
    case Fate::answered:
        settle(table, sent);
        break;
    }
}

void PushRetry::failedUnanswered(QStringView table, const QList<PushedRow> &sent)
{
    QList<PushedRow> again;
    for (const PushedRow &row : sent) {
        const QString key = Held::key(table, row.id);
        const auto found = m_unanswered.constFind(key);
        if (found != m_unanswered.cend() && *found == row.updatedAt)
            again.append(row);
        else
            m_unanswered.insert(key, row.updatedAt);
    }
    hold(table, again);
}

void PushRetry::sending(QStringView table, const QList<PushedRow> &rows)
{
    for (const PushedRow &row : rows)
        m_retrying.m_rows.remove(Held::key(table, row.id));
}

void PushRetry::forget(QStringView table, const QList<PushedRow> &rows)
{
    for (const PushedRow &row : rows)
        m_unanswered.remove(Held::key(table, row.id));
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
        m_retrying.m_rows.insert(m_held.m_rows);
        release();
        m_calm = m_scheduler->after(m_cap, [this] { m_wait = m_start; });
        m_due();
    });
    m_wait = std::min(m_wait * 2, m_cap);
}

void PushRetry::reset()
{
    m_unanswered.clear();
    m_retrying.m_rows.clear();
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
