#include "WalCheckpointer.h"

#include "Connection.h"
#include "support/Log.h"

#include <sqlite3.h>

namespace ferrow {

WalCheckpointer::WalCheckpointer(QString path, DatabaseConfiguration configuration, int thresholdFrames)
    : m_path(std::move(path))
    , m_configuration(std::move(configuration))
    , m_thresholdFrames(thresholdFrames)
    , m_thread([this] { run(); })
{
}

WalCheckpointer::~WalCheckpointer()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void WalCheckpointer::attach(Connection &writer)
{
    sqlite3_wal_hook(writer.handle(), &WalCheckpointer::onWalCommit, this);
}

void WalCheckpointer::detach(Connection &writer)
{
    sqlite3_wal_hook(writer.handle(), nullptr, nullptr);
}

void WalCheckpointer::request()
{
    {
        std::lock_guard lock(m_mutex);
        m_pending = true;
    }
    m_wake.notify_one();
}

int WalCheckpointer::completedRounds() const
{
    std::lock_guard lock(m_mutex);
    return m_completedRounds;
}

bool WalCheckpointer::copyNow()
{
    std::unique_lock lock(m_mutex);
    m_pending = true;
    // The next round to start takes this request; one under way may have read the log
    // before the last commit.
    const int round = m_startedRounds + 1;
    m_wake.notify_one();
    m_roundDone.wait(lock, [&] { return m_completedRounds >= round || m_stopping; });
    return m_completedRounds >= round && m_lastRoundCopiedAll;
}

bool WalCheckpointer::restart(Connection &writer)
{
    // With the whole log copied there is nothing to write back and no sync: this only
    // resets the log's header and truncates its file, so the writer is held briefly. A
    // reader still on an older snapshot would be waited for; it is not, the caller
    // tries again once that reader is done.
    sqlite3_busy_timeout(writer.handle(), 0);
    const int rc = sqlite3_wal_checkpoint_v2(writer.handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(writer.handle(), int(m_configuration.busyTimeout.count()));
    if (rc == SQLITE_OK)
        m_logFrames = 0;
    else if (rc != SQLITE_BUSY)
        qCWarning(log::store, "Restarting the write-ahead log failed: %s", sqlite3_errstr(rc));
    return rc == SQLITE_OK;
}

int WalCheckpointer::onWalCommit(void *self, sqlite3 *, const char *, int frames)
{
    auto *checkpointer = static_cast<WalCheckpointer *>(self);
    checkpointer->m_logFrames = frames;
    ++checkpointer->m_commits;
    if (frames >= checkpointer->m_thresholdFrames)
        checkpointer->request();
    return SQLITE_OK;
}

void WalCheckpointer::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_pending || m_stopping; });
        if (m_stopping)
            break;
        m_pending = false;
        ++m_startedRounds;
        lock.unlock();
        const bool copiedAll = checkpoint();
        lock.lock();
        m_lastRoundCopiedAll = copiedAll;
        ++m_completedRounds;
        m_roundDone.notify_all();
    }
    m_roundDone.notify_all();
    lock.unlock();
    m_connection.reset();
}

bool WalCheckpointer::checkpoint()
{
    try {
        if (!m_connection)
            m_connection = std::make_unique<Connection>(m_path, Connection::Access::ReadWrite, m_configuration);
        int logFrames = 0;
        int copiedFrames = 0;
        const int rc = sqlite3_wal_checkpoint_v2(m_connection->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE,
                                                 &logFrames, &copiedFrames);
        // BUSY only means another checkpoint was running; the next round copies the rest.
        if (rc != SQLITE_OK && rc != SQLITE_BUSY)
            qCWarning(log::store, "Checkpoint failed: %s", sqlite3_errstr(rc));
        return rc == SQLITE_OK && copiedFrames == logFrames;
    } catch (const std::exception &error) {
        qCWarning(log::store, "Checkpoint failed: %s", error.what());
    }
    return false;
}

} // namespace ferrow
