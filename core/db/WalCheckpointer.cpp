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

int WalCheckpointer::onWalCommit(void *self, sqlite3 *, const char *, int frames)
{
    auto *checkpointer = static_cast<WalCheckpointer *>(self);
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
        lock.unlock();
        checkpoint();
        lock.lock();
        ++m_completedRounds;
    }
    lock.unlock();
    m_connection.reset();
}

void WalCheckpointer::checkpoint()
{
    try {
        if (!m_connection)
            m_connection = std::make_unique<Connection>(m_path, Connection::Access::ReadWrite, m_configuration);
        const int rc = sqlite3_wal_checkpoint_v2(m_connection->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE,
                                                 nullptr, nullptr);
        // BUSY only means another checkpoint was running; the next round copies the rest.
        if (rc != SQLITE_OK && rc != SQLITE_BUSY)
            qCWarning(log::store, "Checkpoint failed: %s", sqlite3_errstr(rc));
    } catch (const std::exception &error) {
        qCWarning(log::store, "Checkpoint failed: %s", error.what());
    }
}

} // namespace ferrow
