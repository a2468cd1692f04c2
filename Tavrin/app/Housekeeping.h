#pragma once

#include "store/AppDatabase.h"
#include "store/BlobStore.h"
#include "store/HistoryCompaction.h"
#include "store/ItemRepository.h"
#include "store/RetentionPolicy.h"

#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>

namespace ferrow {

// Retention, Clear History, the blob sweep and the upkeep of the history file, off the
// main thread. All run on one worker in the order they were asked for, so a sweep always
// sees the prune or clear asked before it. A prune goes in small batches (see
// ItemRepository::BatchLimit), each its own write transaction on the store's writer, so
// captures and sync writes get in between and a stop never waits for more than one batch;
// a clear is one write whose cost does not grow with the texts it clears. Errors are
// logged, never passed on. Lives on the main thread; its signals arrive there.
class Housekeeping : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kBatchSize = ItemRepository::BatchLimit().clips;

    using PolicySource = std::function<RetentionPolicy()>;

    // `policy` is read on the main thread when a prune is asked for.
    Housekeeping(AppDatabase database, BlobStore blobs, PolicySource policy, qint64 batchSize = kBatchSize,
                 QObject *parent = nullptr);
    // Stops a running prune after its current batch and waits for the worker.
    ~Housekeeping() override;

    // Prunes what the current policy drops and deletes the pruned clips' files.
    void applyRetention();
    // Deletes the blob files no live clip refers to, after any prune asked before.
    void collectBlobGarbage();
    // Every unpinned clip copied before the clear begins becomes a tombstone (filed ones
    // too), in one write (ItemRepository::clearUpTo), then the blob sweep, which runs also
    // when the clear failed; a failed clear says nothing. A prune under way or queued stops
    // at its next batch: the clear drops everything it would.
    void clearHistory();

    // From now on the policy holds while the application runs, not only when asked: under
    // a count the history is checked `afterChange` after it changes (once per burst of
    // changes), and under any policy every `interval` (clips age under a days policy with
    // no change at all). A check that finds the history within the policy writes nothing
    // and reports nothing. From now on, too, every prune run, check and clear is followed
    // by the upkeep of the history file (HistoryCompaction).
    void keepApplying(std::chrono::milliseconds afterChange, std::chrono::milliseconds interval);
    // The history changed (a capture, a sync pull, an unpin): under a count, a check follows.
    void historyChanged();

    // The quit path, on the calling thread. A prune under way stops after its current
    // batch; without one, one batch of retention runs here. Either way quitting waits for
    // at most one batch, and the rest is pruned at the next launch. Then the blob sweep.
    // Nothing is lost: every batch is a whole transaction.
    void finish();
    // The session manager's save point (a logout that may still be cancelled, or a
    // checkpoint): finish()'s batch and sweep, with the policy kept applying afterwards.
    // A prune it stopped goes on.
    void checkpoint();

    // True from the moment finish() or the destructor asks a running prune to stop.
    bool isStopping() const { return m_stopping.load(); }

Q_SIGNALS:
    // After each committed batch, with the clips pruned so far in this run.
    void pruneProgress(qint64 prunedSoFar);
    // Clear History was asked for (on the calling thread), and it ended (on the worker),
    // having cleared the unpinned clips up to sequence `clearedUpTo`, or failed.
    void clearStarted();
    void clearEnded(qint64 clearedUpTo, bool succeeded);
    // A prune run ended (done, stopped or failed) having pruned this many clips.
    void retentionFinished(qint64 pruned);
    // After a sweep, also the one that ends Clear History.
    void blobGarbageCollected();

private:
    struct Outcome {
        qint64 pruned = 0;
        qint64 blobs = 0;
        QString failure;
        bool routine = false; // a check while running, not a run asked for
    };

    void enqueue(std::function<void()> job);
    void enqueuePrune(bool onlyWhenDue);
    void checkPolicy();
    // `batchesAllowed` bounds the run; a clear asked after `clearsBefore` ends it too.
    Outcome prune(const RetentionPolicy &policy, quint64 clearsBefore, bool reportProgress, qint64 batchesAllowed);
    void finishPrune(const Outcome &outcome);
    // finish()'s work; true when it stopped a prune under way.
    bool pruneOneBatchAndSweep();
    // The file's upkeep after a prune or clear; it gives way to a prune or clear asked
    // after `clearsBefore` and to quitting.
    void compact(quint64 clearsBefore);
    static void report(const Outcome &outcome);
    // The failure's description, null when the sweep ran.
    QString sweep();
    void finishSweep(const QString &failure);
    static void reportSweep(const QString &failure);

    AppDatabase m_database;
    BlobStore m_blobs;
    PolicySource m_policy;
    qint64 m_batchSize;
    HistoryCompaction m_compaction; // the worker's
    QTimer m_afterChange;
    QTimer m_periodic;
    QThreadPool m_worker;
    std::atomic<int> m_prunesQueued{0};
    std::atomic<bool> m_checkQueued{false};
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_compacting{false};
    std::atomic<quint64> m_clears{0};
};

} // namespace ferrow
