#include "Housekeeping.h"

#include "store/ItemRepository.h"
#include "support/Log.h"

namespace ferrow {

Housekeeping::Housekeeping(AppDatabase database, BlobStore blobs, PolicySource policy, qint64 batchSize,
                           QObject *parent)
    : QObject(parent), m_database(std::move(database)), m_blobs(std::move(blobs)), m_policy(std::move(policy)),
      m_batchSize(batchSize)
{
    m_worker.setMaxThreadCount(1); // one queue: a sweep never overtakes the prune before it
    m_worker.setExpiryTimeout(-1);
}

Housekeeping::~Housekeeping()
{
    m_stopping = true;
    m_worker.waitForDone();
}

void Housekeeping::enqueue(std::function<void()> job)
{
    m_worker.start(std::move(job));
}

void Housekeeping::applyRetention()
{
    ++m_prunesQueued;
    enqueue([this, policy = m_policy()] {
        const Outcome outcome = prune(policy, true);
        --m_prunesQueued;
        // Logged on the main thread, where the log's readers expect it.
        QMetaObject::invokeMethod(
            this,
            [this, outcome] {
                report(outcome);
                Q_EMIT retentionFinished(outcome.pruned);
            },
            Qt::QueuedConnection);
    });
}

void Housekeeping::collectBlobGarbage()
{
    enqueue([this] {
        const QString failure = sweep();
        QMetaObject::invokeMethod(
            this,
            [this, failure] {
                reportSweep(failure);
                Q_EMIT blobGarbageCollected();
            },
            Qt::QueuedConnection);
    });
}

void Housekeeping::finish()
{
    const bool interrupting = m_prunesQueued.load() > 0;
    if (interrupting)
        m_stopping = true;
    m_worker.waitForDone();
    m_stopping = false;
    if (!interrupting)
        report(prune(m_policy(), false));
    reportSweep(sweep());
}

Housekeeping::Outcome Housekeeping::prune(const RetentionPolicy &policy, bool reportProgress)
{
    Outcome outcome;
    try {
        ItemRepository(m_database).pruneInBatches(
            policy, m_batchSize, [this] { return !m_stopping.load(); },
            [&](const ItemRepository::PruneBatch &batch) {
                outcome.pruned += batch.pruned;
                outcome.blobs += batch.blobNames.size();
                for (const QString &name : batch.blobNames)
                    m_blobs.remove(name);
                if (reportProgress)
                    Q_EMIT pruneProgress(outcome.pruned);
            });
    } catch (const Failure &failure) {
        outcome.failure = failure.description();
    }
    return outcome;
}

void Housekeeping::report(const Outcome &outcome)
{
    if (!outcome.failure.isNull())
        qCCritical(log::app).noquote() << "Retention failed:" << outcome.failure;
    if (outcome.blobs > 0)
        qCInfo(log::app) << "Retention pruned" << outcome.blobs << "blobs";
}

QString Housekeeping::sweep()
{
    try {
        m_blobs.collectGarbageReading([this] { return ItemRepository(m_database).referencedBlobNames(); });
    } catch (const Failure &failure) {
        return failure.description();
    }
    return {};
}

void Housekeeping::reportSweep(const QString &failure)
{
    if (!failure.isNull())
        qCCritical(log::app).noquote() << "Blob sweep failed:" << failure;
}

} // namespace ferrow
