#include "ObservationCore.h"

#include "DatabaseWriter.h"

#include <QMetaObject>

#include <algorithm>

namespace ferrow {

ObservationCore::ObservationCore(std::weak_ptr<DatabaseWriter> writer, QObject *context, Refresh refresh)
    : m_writer(std::move(writer))
    , m_context(context)
    , m_refresh(std::move(refresh))
{
}

void ObservationCore::cancel() noexcept
{
    // Taking the lock waits for a refresh being posted right now, so once cancel()
    // returns nothing more is posted and the context may be destroyed.
    std::lock_guard lock(m_stateMutex);
    m_cancelled = true;
}

void ObservationCore::setRegion(QSet<QString> tables)
{
    std::lock_guard lock(m_stateMutex);
    m_region = std::move(tables);
}

bool ObservationCore::isInterestedIn(const QSet<QString> &committedTables) const
{
    std::lock_guard lock(m_stateMutex);
    return !m_region || m_region->intersects(committedTables);
}

void ObservationCore::scheduleRefresh()
{
    std::lock_guard lock(m_stateMutex);
    if (m_cancelled || m_refreshQueued.exchange(true))
        return;
    QMetaObject::invokeMethod(
        m_context,
        [weak = weak_from_this()] {
            if (const auto core = weak.lock()) {
                // Cleared before fetching: a commit from now on needs another refresh.
                core->m_refreshQueued = false;
                core->refreshNow();
            }
        },
        Qt::QueuedConnection);
}

void ObservationCore::refreshNow()
{
    const auto writer = m_writer.lock();
    if (!writer || m_cancelled)
        return;
    m_refresh(*writer, *this);
}

void ObservationBroker::add(const std::shared_ptr<ObservationCore> &core)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_observations, [](const auto &weak) { return weak.expired(); });
    m_observations.push_back(core);
}

void ObservationBroker::notifyCommitted(const QSet<QString> &tables)
{
    std::vector<std::shared_ptr<ObservationCore>> interested;
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_observations, [](const auto &weak) { return weak.expired(); });
        for (const auto &weak : m_observations) {
            if (auto core = weak.lock(); core && core->isInterestedIn(tables))
                interested.push_back(std::move(core));
        }
    }
    for (const auto &core : interested)
        core->scheduleRefresh();
}

} // namespace ferrow
