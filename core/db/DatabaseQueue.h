#pragma once

#include "DatabaseWriter.h"

#include <memory>
#include <mutex>

namespace ferrow {

// A private in-memory database with one connection: reads and writes both run on it,
// one at a time. Each queue is a database of its own and vanishes with it.
//
// Shared state: m_connection, used only while m_mutex is held.
class DatabaseQueue final : public DatabaseWriter {
public:
    static std::shared_ptr<DatabaseQueue> openInMemory(DatabaseConfiguration configuration = {});
    ~DatabaseQueue() override;

    bool readsRunBesideWrites() const noexcept override { return false; }

protected:
    void withWriterConnection(const Body &body) override;
    void withReaderConnection(const Body &body) override;

private:
    explicit DatabaseQueue(DatabaseConfiguration configuration);

    std::mutex m_mutex;
    std::unique_ptr<Connection> m_connection;
};

} // namespace ferrow
