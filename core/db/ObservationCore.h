#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace ferrow {

class DatabaseWriter;

// The type-free part of one started observation, shared by its token, the broker's list
// and queued refreshes.
//
// Shared state:
// - m_cancelled: set once by the token (any thread) under m_stateMutex, which scheduling
//   also holds, so no refresh is posted after cancel() returns; read lock-free elsewhere.
// - m_refreshQueued: atomic; set by the committing thread, cleared by the refresh on the
//   context's thread, so commits that land before a queued refresh runs are coalesced.
// - m_region: guarded by m_stateMutex; written by refreshes, read by committing threads.
//   No value means "not known yet", which matches every table.
// - m_refresh, m_writer, m_context: set before the core is shared, then only read.
class ObservationCore : public std::enable_shared_from_this<ObservationCore> {
public:
    using Refresh = std::function<void(DatabaseWriter &, ObservationCore &)>;

    ObservationCore(std::weak_ptr<DatabaseWriter> writer, QObject *context, Refresh refresh);

    void cancel() noexcept;
    bool isCancelled() const noexcept { return m_cancelled; }

    void setRegion(QSet<QString> tables);
    bool isInterestedIn(const QSet<QString> &committedTables) const;

    // Any thread: queue one refresh on the context's thread unless one is queued already.
    void scheduleRefresh();
    // Context's thread: fetch and deliver now.
    void refreshNow();

private:
    std::weak_ptr<DatabaseWriter> m_writer;
    QObject *m_context; // outlives the token (the context usually owns it)
    Refresh m_refresh;
    std::atomic<bool> m_cancelled = false;
    std::atomic<bool> m_refreshQueued = false;
    mutable std::mutex m_stateMutex;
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
