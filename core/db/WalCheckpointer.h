#pragma once

#include "DatabaseConfiguration.h"

#include <QString>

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
// Shared state: m_pending and m_stopping, guarded by m_mutex; m_connection belongs to the
// worker thread alone.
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

private:
    static int onWalCommit(void *self, sqlite3 *handle, const char *database, int frames);
    void run();
    void checkpoint();

    const QString m_path;
    const DatabaseConfiguration m_configuration;
    const int m_thresholdFrames;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_pending = false;
    bool m_stopping = false;
    int m_completedRounds = 0;
    std::unique_ptr<Connection> m_connection;
    std::thread m_thread;
};

} // namespace ferrow
