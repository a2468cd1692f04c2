#pragma once

#include "Connection.h"
#include "DatabaseConfiguration.h"

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace ferrow {

class ObservationBroker;

// An opened database that can be read and written: the on-disk DatabasePool or the
// in-memory DatabaseQueue. Always owned by a shared_ptr (observations hold it weakly).
// Thread-safe: any thread may call read and write at any time; writes are serialised
// on one connection. Access is only ever lent inside a callable: the Connection must
// not escape it. Accesses do not nest on one thread (asserted): a write inside a write
// would deadlock, and a read inside a write would not see the write.
class DatabaseWriter : public std::enable_shared_from_this<DatabaseWriter> {
public:
    virtual ~DatabaseWriter();
    DatabaseWriter(const DatabaseWriter &) = delete;
    DatabaseWriter &operator=(const DatabaseWriter &) = delete;

    // Runs body in one BEGIN IMMEDIATE transaction on the writer connection; commits when
    // it returns (then observations of the written tables are told), rolls back and
    // rethrows when it throws. Returns what body returns.
    template<typename F>
    std::invoke_result_t<F, Connection &> write(F &&body)
    {
        return capture<F>(std::forward<F>(body), [this](const Body &b) { runWrite(b, Transaction::Immediate); });
    }

    // Runs body on one consistent snapshot of the last committed state (a deferred
    // transaction on a reader connection, or on the queue's one connection).
    template<typename F>
    std::invoke_result_t<F, Connection &> read(F &&body)
    {
        return capture<F>(std::forward<F>(body), [this](const Body &b) { runRead(b); });
    }

    // The writer connection outside any transaction: every statement commits on its own
    // unless body opens a transaction itself. For PRAGMAs that do nothing inside one.
    template<typename F>
    std::invoke_result_t<F, Connection &> writeWithoutTransaction(F &&body)
    {
        return capture<F>(std::forward<F>(body), [this](const Body &b) { runWrite(b, Transaction::None); });
    }

    const DatabaseConfiguration &configuration() const noexcept { return m_configuration; }
    ObservationBroker &observationBroker() const noexcept { return *m_broker; }

    // Read access that also reports the tables its statements read (for observations).
    QSet<QString> readRecordingRegion(const std::function<void(Connection &)> &body);

    // True where reads have connections of their own and so never wait for a write; then
    // observations fetch on a worker thread instead of their context's thread.
    virtual bool readsRunBesideWrites() const noexcept = 0;

    // For work that writes in many short transactions, between them (never inside an
    // access): once the write-ahead log holds more than `atMostBytes`, copies it back and
    // starts it afresh, its file cut to nothing. Copying waits for nobody and holds no
    // one up; the restart takes the writer for a moment. Returns whether the log holds at
    // most that much now: readers that stay on older snapshots can defer it to a later call.
    // A database without such a log has nothing to do.
    virtual bool cutBackLog(qint64 atMostBytes)
    {
        Q_UNUSED(atMostBytes);
        return true;
    }

protected:
    explicit DatabaseWriter(DatabaseConfiguration configuration);

    using Body = std::function<void(Connection &)>;
    // Lends the writer connection, serialised with every other write.
    virtual void withWriterConnection(const Body &body) = 0;
    // Lends a connection for reading (a reader, or the one connection of a queue).
    virtual void withReaderConnection(const Body &body) = 0;

private:
    enum class Transaction { None, Immediate };
    void runWrite(const Body &body, Transaction transaction);
    void runRead(const Body &body);

    template<typename F, typename Run>
    std::invoke_result_t<F, Connection &> capture(F &&body, Run run)
    {
        using R = std::invoke_result_t<F, Connection &>;
        if constexpr (std::is_void_v<R>) {
            run([&](Connection &db) { body(db); });
        } else {
            std::optional<R> result;
            run([&](Connection &db) { result.emplace(body(db)); });
            return std::move(*result);
        }
    }

    DatabaseConfiguration m_configuration;
    std::unique_ptr<ObservationBroker> m_broker;
};

} // namespace ferrow
