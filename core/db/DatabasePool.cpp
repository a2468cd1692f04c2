#include "DatabasePool.h"

#include "DatabaseError.h"
#include "FreePages.h"
#include "Statement.h"
#include "WalCheckpointer.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>

namespace ferrow {

std::shared_ptr<DatabasePool> DatabasePool::open(const QString &path, DatabaseConfiguration configuration)
{
    return std::shared_ptr<DatabasePool>(new DatabasePool(path, std::move(configuration)));
}

DatabasePool::DatabasePool(const QString &path, DatabaseConfiguration configuration)
    : DatabaseWriter(std::move(configuration))
    , m_path(path)
    , m_writer(std::make_unique<Connection>(path, Connection::Access::ReadWrite, this->configuration()))
{
    // Before the switch to write-ahead logging, which writes the file's first page.
    FreePages::enableOnEmpty(*m_writer);
    // Readers beside the writer need write-ahead logging; the mode is stored in the file,
    // so readers opened later find it already set.
    Statement journal(*m_writer, QStringLiteral("PRAGMA journal_mode = WAL"));
    if (!journal.step() || journal.text(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        throw DatabaseError(SQLITE_ERROR, QStringLiteral("the database cannot use write-ahead logging"),
                            journal.sql());
    // FULL (Debian's default) syncs on every commit; in WAL mode NORMAL stays consistent
    // and loses at most the last commits on power loss.
    m_writer->executeScript(QStringLiteral("PRAGMA synchronous = NORMAL"));
    // The log is written from its start again once a checkpoint has copied all of it, but
    // its file keeps the size of the largest burst (a bulk prune, an index merge) unless
    // cut back then.
    m_writer->executeScript(QStringLiteral("PRAGMA journal_size_limit = %1").arg(walSizeLimitBytes));
    m_checkpointer = std::make_unique<WalCheckpointer>(path, this->configuration());
    m_checkpointer->attach(*m_writer);
    Statement pageSize(*m_writer, QStringLiteral("PRAGMA page_size"));
    pageSize.step();
    m_pageBytes = pageSize.integer(0);
}

DatabasePool::~DatabasePool()
{
    // The checkpointer's connection and the readers close before the writer, so the
    // writer's close, the last one, checkpoints the log and removes it.
    m_checkpointer->detach(*m_writer);
    m_checkpointer.reset();
    m_idleReaders.clear();
    m_readers.clear();
    m_writer.reset();
}

bool DatabasePool::cutBackLog(qint64 atMostBytes)
{
    // Each try copies what the log holds (without the writer), then restarts it if nothing
    // was committed meanwhile. A try fails while a reader is still on a snapshot older
    // than the copy; readers take milliseconds, so a few short pauses see them gone.
    constexpr int tries = 100;
    constexpr auto pause = std::chrono::milliseconds(2);
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (m_checkpointer->logFrames() * m_pageBytes <= atMostBytes)
            return true;
        const quint64 commits = m_checkpointer->commits();
        if (m_checkpointer->copyNow()) {
            std::lock_guard lock(m_writerMutex);
            if (m_checkpointer->commits() == commits && m_checkpointer->restart(*m_writer))
                return true;
        }
        std::this_thread::sleep_for(pause);
    }
    return false;
}

void DatabasePool::withWriterConnection(const Body &body)
{
    std::lock_guard lock(m_writerMutex);
    body(*m_writer);
}

void DatabasePool::withReaderConnection(const Body &body)
{
    Connection *reader = takeReader();
    try {
        body(*reader);
    } catch (...) {
        putBackReader(reader);
        throw;
    }
    putBackReader(reader);
}

Connection *DatabasePool::takeReader()
{
    std::unique_lock lock(m_readerMutex);
    for (;;) {
        if (!m_idleReaders.empty()) {
            Connection *reader = m_idleReaders.back();
            m_idleReaders.pop_back();
            return reader;
        }
        if (int(m_readers.size()) < std::max(1, configuration().maximumReaderCount)) {
            m_readers.push_back(std::make_unique<Connection>(m_path, Connection::Access::ReadOnly, configuration()));
            return m_readers.back().get();
        }
        m_readerAvailable.wait(lock);
    }
}

void DatabasePool::putBackReader(Connection *reader)
{
    {
        std::lock_guard lock(m_readerMutex);
        m_idleReaders.push_back(reader);
    }
    m_readerAvailable.notify_one();
}

} // namespace ferrow
