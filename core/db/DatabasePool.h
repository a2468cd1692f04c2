#pragma once

#include "DatabaseWriter.h"
#include "FairMutex.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace ferrow {

class WalCheckpointer;

// A database file in write-ahead-log mode (synchronous NORMAL): one writer connection and
// up to configuration().maximumReaderCount read-only readers opened on demand, so reads
// run beside a write and see the last committed state.
//
// Shared state:
// - m_writer: used only while m_writerMutex is held; it goes to waiting writes in turn, so a
//   write waits for those asked before it, never for a writer that keeps asking again.
// - m_checkpointer: its own thread and connection (see WalCheckpointer).
// - m_readers, m_idleReaders: guarded by m_readerMutex; a reader taken from the idle list
//   belongs to the taking thread until it is put back. m_readerAvailable wakes waiters.
class DatabasePool final : public DatabaseWriter {
public:
    // What the write-ahead log file is cut back to after a burst (see the constructor).
    static constexpr qint64 walSizeLimitBytes = 4 * 1024 * 1024;

    // Opens or creates the file; throws DatabaseError when it is not a usable database. A
    // new file gives freed pages back on request (see FreePages).
    static std::shared_ptr<DatabasePool> open(const QString &path, DatabaseConfiguration configuration = {});
    ~DatabasePool() override;

    const QString &path() const noexcept { return m_path; }
    const WalCheckpointer &checkpointer() const noexcept { return *m_checkpointer; }
    bool readsRunBesideWrites() const noexcept override { return true; }
    bool cutBackLog(qint64 atMostBytes) override;

protected:
    void withWriterConnection(const Body &body) override;
    void withReaderConnection(const Body &body) override;

private:
    DatabasePool(const QString &path, DatabaseConfiguration configuration);
    Connection *takeReader();
    void putBackReader(Connection *reader);

    QString m_path;
    qint64 m_pageBytes = 0; // what one frame of the log holds
    FairMutex m_writerMutex; // writes in the order they were asked for
    std::unique_ptr<Connection> m_writer;
    std::unique_ptr<WalCheckpointer> m_checkpointer;
    std::mutex m_readerMutex;
    std::condition_variable m_readerAvailable;
    std::vector<std::unique_ptr<Connection>> m_readers;
    std::vector<Connection *> m_idleReaders;
};

} // namespace ferrow
