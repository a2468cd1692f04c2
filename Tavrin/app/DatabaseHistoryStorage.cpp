#include "DatabaseHistoryStorage.h"

#include "Housekeeping.h"

#include "store/ItemRepository.h"

#include <algorithm>
#include <utility>

namespace ferrow {

DatabaseHistoryStorage::DatabaseHistoryStorage(AppDatabase database, BlobStore blobs, Housekeeping &housekeeping,
                                               QObject *parent)
    : HistoryStorage(parent), m_database(std::move(database)), m_blobs(std::move(blobs)),
      m_housekeeping(&housekeeping)
{
    m_counter.setMaxThreadCount(1);
    connect(&housekeeping, &Housekeeping::retentionFinished, this, &HistoryStorage::figuresMayHaveChanged);
    connect(&housekeeping, &Housekeeping::blobGarbageCollected, this, &HistoryStorage::figuresMayHaveChanged);
}

DatabaseHistoryStorage::~DatabaseHistoryStorage()
{
    m_counter.waitForDone();
}

void DatabaseHistoryStorage::countFigures(QObject *receiver, Receive receive)
{
    // A receiver that asks again before its count starts is answered once.
    const auto same = std::find_if(m_waiting.begin(), m_waiting.end(),
                                   [receiver](const Request &request) { return request.receiver == receiver; });
    if (same != m_waiting.end())
        same->receive = std::move(receive);
    else
        m_waiting.append({receiver, std::move(receive)});
    if (m_counting.isEmpty())
        startCount();
}

void DatabaseHistoryStorage::startCount()
{
    m_counting = std::exchange(m_waiting, {});
    m_counter.start([this, database = m_database, blobs = m_blobs] {
        Figures figures;
        try {
            figures.items = ItemRepository(database).count();
        } catch (const Failure &) {
            figures.items = 0; // shown as 0, as the count of an unreadable history
        }
        figures.blobBytes = blobs.totalBytes();
        // The destructor waits for this job, so this object is still there to post to.
        QMetaObject::invokeMethod(this, [this, figures] { deliver(figures); }, Qt::QueuedConnection);
    });
}

void DatabaseHistoryStorage::deliver(const Figures &figures)
{
    // Taken before the answers go out: a receiver that asks again from its answer starts
    // the next count.
    const QList<Request> answered = std::exchange(m_counting, {});
    for (const Request &request : answered) {
        if (request.receiver)
            request.receive(figures);
    }
    if (!m_waiting.isEmpty() && m_counting.isEmpty())
        startCount();
}

void DatabaseHistoryStorage::applyRetention()
{
    if (m_housekeeping)
        m_housekeeping->applyRetention();
}

void DatabaseHistoryStorage::clearHistory()
{
    if (m_housekeeping)
        m_housekeeping->clearHistory();
}

} // namespace ferrow
