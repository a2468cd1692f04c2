#include "Housekeeping.h"

#include "store/ItemRepository.h"
#include "support/Log.h"

#include <limits>

namespace ferrow {

namespace {
constexpr qint64 kUnbounded = std::numeric_limits<qint64>::max();
}

Housekeeping::Housekeeping(AppDatabase database, BlobStore blobs, PolicySource policy, qint64 batchSize,
                           QObject *parent)
    : QObject(parent), m_database(std::move(database)), m_blobs(std::move(blobs)), m_policy(std::move(policy)),
      m_batchSize(batchSize), m_compaction(m_database)
{
    m_worker.setMaxThreadCount(1); // one queue: a sweep never overtakes the prune before it
    m_worker.setExpiryTimeout(-1);
    m_afterChange.setSingleShot(true);
    connect(&m_afterChange, &QTimer::timeout, this, &Housekeeping::checkPolicy);
    connect(&m_periodic, &QTimer::timeout, this, &Housekeeping::checkPolicy);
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
    enqueuePrune(false);
}

void Housekeeping::keepApplying(std::chrono::milliseconds afterChange, std::chrono::milliseconds interval)
{
    m_afterChange.setInterval(afterChange);
    m_periodic.start(interval);
    m_compacting = true;
}

void Housekeeping::historyChanged()
{
    // Only a count can be passed by a change: a copy is never older than a days cutoff,
    // and the periodic check ages clips out. Throttled, not debounced: under a steady
    // stream of copies the check still comes.
    if (m_periodic.isActive() && !m_afterChange.isActive()
        && m_policy().kind() == RetentionPolicy::Kind::itemCount)
        m_afterChange.start();
}

void Housekeeping::checkPolicy()
{
    // One check waiting is enough: it reads the history as it is when it runs.
    if (!m_checkQueued.exchange(true))
        enqueuePrune(true);
}

void Housekeeping::enqueuePrune(bool onlyWhenDue)
{
    ++m_prunesQueued;
    enqueue([this, onlyWhenDue, policy = m_policy(), clears = m_clears.load()] {
        if (onlyWhenDue)
            m_checkQueued = false; // changes from here on ask for a check of their own
        Outcome outcome;
        bool due = true;
        if (onlyWhenDue && !m_stopping.load()) {
            try {
                due = ItemRepository(m_database).anythingToPrune(policy);
            } catch (const Failure &failure) {
                outcome.failure = failure.description();
            }
        }
        if (due && outcome.failure.isNull())
            outcome = prune(policy, clears, true, kUnbounded);
        outcome.routine = onlyWhenDue;
        --m_prunesQueued;
        // Within the policy, a check has nothing to tell. Otherwise logged on the main
        // thread, where the log's readers expect it.
        if (!onlyWhenDue || outcome.pruned > 0 || !outcome.failure.isNull())
            QMetaObject::invokeMethod(this, [this, outcome] { finishPrune(outcome); }, Qt::QueuedConnection);
        compact(clears);
    });
}

void Housekeeping::finishPrune(const Outcome &outcome)
{
    report(outcome);
    Q_EMIT retentionFinished(outcome.pruned);
}

void Housekeeping::collectBlobGarbage()
{
    enqueue([this] {
        const QString failure = sweep();
        QMetaObject::invokeMethod(this, [this, failure] { finishSweep(failure); }, Qt::QueuedConnection);
    });
}

void Housekeeping::clearHistory()
{
    const quint64 clears = ++m_clears;
    Q_EMIT clearStarted();
    enqueue([this, clears] {
        // The clips copied before the clear began; whatever comes later, the user did after
        // asking. A quit waits for the clear's one write: the user asked for it.
        const ItemRepository items(m_database);
        qint64 upTo = 0;
        bool cleared = false;
        try {
            upTo = items.newestSequence();
            items.clearUpTo(true, upTo);
            cleared = true;
        } catch (const Failure &) {
            // No message: the sweep still runs and the lists show what is left.
        }
        Q_EMIT clearEnded(upTo, cleared);
        m_compaction.keepLogSmall();
        compact(clears);
    });
    // The one worker runs its jobs in order: the sweep follows the clear.
    collectBlobGarbage();
}

void Housekeeping::finishSweep(const QString &failure)
{
    reportSweep(failure);
    Q_EMIT blobGarbageCollected();
}

void Housekeeping::finish()
{
    m_afterChange.stop();
    m_periodic.stop();
    pruneOneBatchAndSweep();
}

void Housekeeping::checkpoint()
{
    if (pruneOneBatchAndSweep() && m_periodic.isActive())
        checkPolicy();
}

bool Housekeeping::pruneOneBatchAndSweep()
{
    // Queued prunes start and stop at once; queued clears and sweeps still run.
    const bool interrupting = m_prunesQueued.load() > 0;
    m_stopping = true;
    m_worker.waitForDone();
    m_stopping = false;
    if (!interrupting)
        report(prune(m_policy(), m_clears.load(), false, 1));
    reportSweep(sweep());
    return interrupting;
}

Housekeeping::Outcome Housekeeping::prune(const RetentionPolicy &policy, quint64 clearsBefore, bool reportProgress,
                                          qint64 batchesAllowed)
{
    Outcome outcome;
    qint64 batches = 0;
    try {
        ItemRepository(m_database).pruneInBatches(
            policy, {.clips = m_batchSize},
            [&] { return batches < batchesAllowed && !m_stopping.load() && m_clears.load() == clearsBefore; },
            [&](const ItemRepository::PruneBatch &batch) {
                ++batches;
                outcome.pruned += batch.pruned;
                outcome.blobs += batch.blobNames.size();
                m_compaction.textRemoved(batch.textBytes);
                if (reportProgress) // on the worker; quitting leaves the log to the database's close
                    m_compaction.keepLogSmall();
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
    if (outcome.blobs == 0)
        return;
    // While running, checks prune a clip or two after many copies: routine, not news.
    if (outcome.routine)
        qCDebug(log::app) << "Retention pruned" << outcome.blobs << "blobs";
    else
        qCInfo(log::app) << "Retention pruned" << outcome.blobs << "blobs";
}

void Housekeeping::compact(quint64 clearsBefore)
{
    if (!m_compacting.load())
        return;
    try {
        m_compaction.compact([this, clearsBefore] {
            return !m_stopping.load() && m_clears.load() == clearsBefore && m_prunesQueued.load() == 0;
        });
        if (!m_stopping.load())
            m_compaction.keepLogSmall(); // none of the work's log stays behind when the application goes idle
    } catch (const Failure &failure) {
        qCWarning(log::app).noquote() << "Compacting the history file failed:" << failure.description();
    }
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
