#pragma once

#include "DatabaseConfiguration.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

struct sqlite3;

namespace ferrow {

class Connection;

// Copies the write-ahead log back into the database file on a thread of its own.
// SQLite's automatic checkpoint runs inside the commit that crosses its threshold, on the
// committing thread: with capture on the main thread that stalled one copy in a few
// hundred by tens of milliseconds. attach() replaces it on the writer with a hook that
// only wakes this thread; the checkpoint is PASSIVE, so it never waits for or blocks
// readers and the writer, and whatever it cannot copy now is copied on a later round.
//
// The log is written from its start again only by a write that finds all of it copied and
// no reader still on an older snapshot. Under writes that follow each other closely (the
// housekeeping's batches and steps) that moment never comes, and the log grows by every
// write; copyNow() and restart() let such a writer copy the log and start it afresh between
// its writes (see DatabasePool::cutBackLog).
//
// Shared state: m_pending, m_stopping, the round counters and m_lastRoundCopiedAll, guarded
// by m_mutex; m_logFrames and m_commits are atomics the writer's commits update;
// m_connection belongs to the worker thread alone.
class WalCheckpointer {
public:
    // SQLite's own default threshold, in log frames (pages).
    static constexpr int defaultThresholdFrames = 1000;

    WalCheckpointer(QString path, DatabaseConfiguration configuration,
                    int thresholdFrames = defaultThresholdFrames);
    ~WalCheckpointer();

    WalCheckpointer(const WalCheckpointer &) = delete;
    WalCheckpointer &operator=(const WalCheckpointer &) = delete;

    // Installs the commit-time hook on the writer connection; the writer must outlive
    // neither this object's stop nor its own detach (the pool stops this first).
    void attach(Connection &writer);
    void detach(Connection &writer);

    // Wakes the worker for one checkpoint round (also used by tests).
    void request();
    // Rounds completed so far (tests wait on it).
    int completedRounds() const;

    // Runs a round that starts after this call and waits for it: whether it copied the
    // whole log (a reader on an older snapshot keeps the frames after it in the log).
    bool copyNow();
    // On the writer connection, between its transactions, with the log copied whole and
    // nothing committed since: starts the log afresh and cuts its file to nothing. Never
    // waits: false when a reader still holds an older snapshot or a round is copying.
    bool restart(Connection &writer);

    // Frames in the log after the last commit (0 after restart()), and commits so far.
    qint64 logFrames() const { return m_logFrames.load(); }
    quint64 commits() const { return m_commits.load(); }

private:
    static int onWalCommit(void *self, sqlite3 *handle, const char *database, int frames);
    void run();
    bool checkpoint(); // whether it copied the whole log

    const QString m_path;
    const DatabaseConfiguration m_configuration;
    const int m_thresholdFrames;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_roundDone;
    bool m_pending = false;
    bool m_stopping = false;
    int m_startedRounds = 0;
    int m_completedRounds = 0;
    bool m_lastRoundCopiedAll = false;
    std::atomic<qint64> m_logFrames = 0;
    std::atomic<quint64> m_commits = 0;
    std::unique_ptr<Connection> m_connection;
    std::thread m_thread;
};

} // namespace ferrow
