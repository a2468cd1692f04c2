#include "DatabaseQueue.h"

#include "FreePages.h"

namespace ferrow {

std::shared_ptr<DatabaseQueue> DatabaseQueue::openInMemory(DatabaseConfiguration configuration)
{
    return std::shared_ptr<DatabaseQueue>(new DatabaseQueue(std::move(configuration)));
}

DatabaseQueue::DatabaseQueue(DatabaseConfiguration configuration)
    : DatabaseWriter(std::move(configuration))
    , m_connection(std::make_unique<Connection>(QStringLiteral(":memory:"), Connection::Access::ReadWrite,
                                                this->configuration()))
{
    FreePages::enableOnEmpty(*m_connection); // as a new pool file does
}

DatabaseQueue::~DatabaseQueue() = default;

void DatabaseQueue::withWriterConnection(const Body &body)
{
    std::lock_guard lock(m_mutex);
    body(*m_connection);
}

void DatabaseQueue::withReaderConnection(const Body &body)
{
    std::lock_guard lock(m_mutex);
    // Reads share the writer's connection here; query_only makes them as read-only as a
    // pool's readers, so code that works on one works on the other.
    m_connection->executeScript(QStringLiteral("PRAGMA query_only = 1"));
    try {
        body(*m_connection);
    } catch (...) {
        m_connection->executeScript(QStringLiteral("PRAGMA query_only = 0"));
        throw;
    }
    m_connection->executeScript(QStringLiteral("PRAGMA query_only = 0"));
}

} // namespace ferrow
