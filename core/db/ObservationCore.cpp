#include "ObservationCore.h"

#include "DatabaseWriter.h"

#include <QMetaObject>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>

namespace ferrow {

namespace {

// Observation fetches of every database; each observation has at most one in it.
QThreadPool &fetchPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(2);
        p->setExpiryTimeout(30'000);
        return p;
    }();
    return *pool; // never destroyed: a fetch may still run while statics go at exit
}

} // namespace

ObservationCore::ObservationCore(std::weak_ptr<DatabaseWriter> writer, QObject *context, Refresh refresh,
                                 bool inBackground)
    : m_writer(std::move(writer))
    , m_context(context)
    , m_refresh(std::move(refresh))
    , m_inBackground(inBackground)
{
}

void ObservationCore::cancel() noexcept
{
    // Taking the lock waits for a delivery being posted right now, so once cancel()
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

void ObservationCore::start()
{
    {
        std::lock_guard lock(m_stateMutex);
        m_fetching = true; // commits during the first fetch wait for it, then fetch again
    }
    if (const auto writer = m_writer.lock()) {
        if (const Delivery delivery = m_refresh(*writer, *this); delivery && !m_cancelled)
            delivery();
    }
    finishFetch();
}

void ObservationCore::scheduleRefresh()
{
    std::lock_guard lock(m_stateMutex);
    if (m_cancelled)
        return;
    if (m_fetching) {
        m_stale = true;
        return;
    }
    m_fetching = true;
    dispatchFetch();
}

// Called with m_stateMutex held and m_fetching set.
void ObservationCore::dispatchFetch()
{
    m_stale = false;
    m_lastDispatch = std::chrono::steady_clock::now();
    const auto run = [weak = weak_from_this()] {
        if (const auto core = weak.lock())
            core->fetchAndPost();
    };
    if (m_inBackground)
        fetchPool().start(run);
    else
        QMetaObject::invokeMethod(m_context, run, Qt::QueuedConnection);
}

void ObservationCore::fetchAndPost()
{
    auto writer = m_writer.lock();
    if (writer && !m_cancelled) {
        Delivery delivery = m_refresh(*writer, *this);
        if (!m_inBackground) {
            if (delivery && !m_cancelled)
                delivery();
        } else {
            std::lock_guard lock(m_stateMutex);
            // The writer goes with the delivery, so that if this fetch held the last
            // reference the database closes on the context's thread, not on a worker.
            if (!m_cancelled) {
                QMetaObject::invokeMethod(
                    m_context,
                    [weak = weak_from_this(), delivery = std::move(delivery), writer = std::move(writer)] {
                        if (const auto core = weak.lock(); core && delivery && !core->m_cancelled)
                            delivery();
                    },
                    Qt::QueuedConnection);
            }
        }
    }
    finishFetch();
}

void ObservationCore::finishFetch()
{
    std::lock_guard lock(m_stateMutex);
    if (!m_stale || m_cancelled) {
        m_fetching = false;
        return;
    }
    const auto wait = m_lastDispatch + minimumFetchInterval - std::chrono::steady_clock::now();
    if (!m_inBackground || wait <= std::chrono::steady_clock::duration::zero()) {
        dispatchFetch();
        return;
    }
    // Commits keep coming (a sync pull, say): fetch at most once a frame meanwhile. The
    // timer runs on the context's thread, which has the event loop.
    const auto delay = std::chrono::ceil<std::chrono::milliseconds>(wait);
    QMetaObject::invokeMethod(
        m_context,
        [weak = weak_from_this(), delay, context = m_context] {
            QTimer::singleShot(delay, context, [weak] {
                if (const auto core = weak.lock())
                    core->dispatchDelayedFetch();
            });
        },
        Qt::QueuedConnection);
}

void ObservationCore::dispatchDelayedFetch()
{
    std::lock_guard lock(m_stateMutex);
    if (m_cancelled)
        m_fetching = false;
    else
        dispatchFetch();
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
