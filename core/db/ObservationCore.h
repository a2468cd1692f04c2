#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace ferrow {

class DatabaseWriter;

// The type-free part of one started observation, shared by its token, the broker's list
// and pending fetches.
//
// At most one fetch runs at a time: commits that land while one runs mark the value stale,
// and one more fetch follows, however many commits there were. Where the writer reads
// beside writes (a pool), fetches after the first run on a worker thread and only the
// delivery is posted to the context's thread; there a stream of commits is fetched at
// most once per minimumFetchInterval, while the first commit after a quiet spell is
// fetched at once. Otherwise (a queue, whose reads wait for its writes anyway) fetches
// are posted to the context's thread.
//
// Shared state:
// - m_cancelled: set once by the token (any thread) under m_stateMutex, which posting a
//   delivery also holds, so nothing is posted after cancel() returns; read lock-free.
// - m_fetching, m_stale, m_lastDispatch, m_region: guarded by m_stateMutex. No region
//   means "not known yet", which matches every table.
// - m_refresh: called by one fetch at a time (m_fetching), so the value it remembers is
//   touched by one thread at a time.
// - m_writer, m_context, m_inBackground: set before the core is shared, then only read.
class ObservationCore : public std::enable_shared_from_this<ObservationCore> {
public:
    // What a fetch hands to the context's thread; empty when the value did not change.
    using Delivery = std::function<void()>;
    // Fetches on the calling thread and records the region through setRegion().
    using Refresh = std::function<Delivery(DatabaseWriter &, ObservationCore &)>;

    // About one frame: a list redrawn more often during a burst would not be seen.
    static constexpr std::chrono::milliseconds minimumFetchInterval{16};

    ObservationCore(std::weak_ptr<DatabaseWriter> writer, QObject *context, Refresh refresh, bool inBackground);

    void cancel() noexcept;
    bool isCancelled() const noexcept { return m_cancelled; }

    void setRegion(QSet<QString> tables);
    bool isInterestedIn(const QSet<QString> &committedTables) const;

    // Context's thread: the first fetch, delivered before this returns.
    void start();
    // Any thread, after a commit that touched the region.
    void scheduleRefresh();

private:
    void dispatchFetch();
    void fetchAndPost();
    void finishFetch();
    void dispatchDelayedFetch();

    std::weak_ptr<DatabaseWriter> m_writer;
    QObject *m_context; // outlives the token (the context usually owns it)
    Refresh m_refresh;
    const bool m_inBackground;
    std::atomic<bool> m_cancelled = false;
    mutable std::mutex m_stateMutex;
    bool m_fetching = false;
    bool m_stale = false;
    std::chrono::steady_clock::time_point m_lastDispatch;
    std::optional<QSet<QString>> m_region;
};

// Holds the writer's started observations and tells those whose tables a commit wrote.
// Thread-safe; m_observations is guarded by m_mutex and holds the cores weakly, so a
// dropped token is enough to end an observation.
class ObservationBroker {
public:
    void add(const std::shared_ptr<ObservationCore> &core);
    void notifyCommitted(const QSet<QString> &tables);

private:
    std::mutex m_mutex;
    std::vector<std::weak_ptr<ObservationCore>> m_observations;
};

} // namespace ferrow
