#pragma once

#include "store/AppDatabase.h"
#include "store/BlobStore.h"
#include "store/RetentionPolicy.h"

#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <functional>

namespace ferrow {

// Retention and the blob sweep, off the main thread. Both run on one worker in the order
// they were asked for, so a sweep always sees the prune asked before it. A prune goes in
// small batches, each its own write transaction on the store's writer, so captures and
// sync writes get in between and the main thread never waits for more than one batch.
// Errors are logged, never passed on. Lives on the main thread; its signals arrive there.
class Housekeeping : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kBatchSize = 256;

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

    // The quit path, on the calling thread: a prune under way stops after its current
    // batch (the rest is pruned at the next launch); otherwise retention runs to the end.
    // Then the blob sweep. Nothing is lost either way: every batch is a whole transaction.
    void finish();

    // True from the moment finish() or the destructor asks a running prune to stop.
    bool isStopping() const { return m_stopping.load(); }

Q_SIGNALS:
    // After each committed batch, with the clips pruned so far in this run.
    void pruneProgress(qint64 prunedSoFar);
    // A prune run ended (done, stopped or failed) having pruned this many clips.
    void retentionFinished(qint64 pruned);
    void blobGarbageCollected();

private:
    struct Outcome {
        qint64 pruned = 0;
        qint64 blobs = 0;
        QString failure;
    };

    void enqueue(std::function<void()> job);
    Outcome prune(const RetentionPolicy &policy, bool reportProgress);
    static void report(const Outcome &outcome);
    // The failure's description, null when the sweep ran.
    QString sweep();
    static void reportSweep(const QString &failure);

    AppDatabase m_database;
    BlobStore m_blobs;
    PolicySource m_policy;
    qint64 m_batchSize;
    QThreadPool m_worker;
    std::atomic<int> m_prunesQueued{0};
    std::atomic<bool> m_stopping{false};
};

} // namespace ferrow
