/*
 * Turns the connections a subclass lends into guarded reads and writes. runWrite and runRead first
 * open an AccessScope, which stops the process when the same database is accessed again inside an
 * open access on one thread. The subclass then lends a connection, and inTransaction wraps the
 * body in BEGIN and COMMIT, rolling back when it throws. A write keeps its error, takes the
 * committed tables, tells observers outside the writer lock, and only then rethrows.
 */
#include "DatabaseWriter.h"

#include "ObservationCore.h"

#include <QtGlobal>

#include <algorithm>
#include <exception>
#include <vector>

namespace ferrow {

namespace {

// The accesses open on this thread, to catch nesting before it deadlocks.
thread_local std::vector<const DatabaseWriter *> t_openAccesses;

class AccessScope {
public:
    explicit AccessScope(const DatabaseWriter *writer) : m_writer(writer)
    {
        if (std::find(t_openAccesses.begin(), t_openAccesses.end(), writer) != t_openAccesses.end())
            qFatal("Database accesses do not nest: a read or write was started inside another on the same thread");
        t_openAccesses.push_back(writer);
    }
    // Popping the back is right because scopes on one thread end in the reverse order they began.
    ~AccessScope() { t_openAccesses.pop_back(); }
    AccessScope(const AccessScope &) = delete;
    AccessScope &operator=(const AccessScope &) = delete;

private:
    const DatabaseWriter *m_writer;
};

void rollbackQuietly(Connection &db) noexcept
{
    if (!db.isInTransaction())
        return; // SQLite already rolled back (some errors do that on their own)
    try {
        db.executeScript(QStringLiteral("ROLLBACK"));
    } catch (...) {
        // Nothing sensible is left to do; the original error is the one to report.
    }
}

void inTransaction(Connection &db, const QString &begin, const std::function<void(Connection &)> &body)
{
    db.executeScript(begin);
    try {
        body(db);
        db.executeScript(QStringLiteral("COMMIT"));
    } catch (...) {
        rollbackQuietly(db);
        throw;
    }
}

} // namespace

DatabaseWriter::DatabaseWriter(DatabaseConfiguration configuration)
    : m_configuration(std::move(configuration))
    , m_broker(std::make_unique<ObservationBroker>())
{
}

DatabaseWriter::~DatabaseWriter() = default;

void DatabaseWriter::runWrite(const Body &body, Transaction transaction)
{
    AccessScope scope(this);
    QSet<QString> committed;
    std::exception_ptr error;
    withWriterConnection([&](Connection &db) {
        try {
            if (transaction == Transaction::Immediate)
                inTransaction(db, QStringLiteral("BEGIN IMMEDIATE"), body);
            else
                body(db);
        } catch (...) {
            // Held rather than thrown, so the committed tables are still taken and observers told
            // before the error leaves.
            error = std::current_exception();
        }
        // Taken whether or not body threw, so a failed write still reports any tables that did
        // commit.
        committed = db.takeCommittedTables();
    });
    // Outside the writer lock: observers may start reads of their own right away.
    if (!committed.isEmpty())
        m_broker->notifyCommitted(committed);
    if (error)
        std::rethrow_exception(error);
}

void DatabaseWriter::runRead(const Body &body)
{
    AccessScope scope(this);
    // A deferred transaction keeps every statement of body on one snapshot.
    withReaderConnection([&](Connection &db) { inTransaction(db, QStringLiteral("BEGIN DEFERRED"), body); });
}

QSet<QString> DatabaseWriter::readRecordingRegion(const std::function<void(Connection &)> &body)
{
    QSet<QString> region;
    runRead([&](Connection &db) {
        db.startRecordingReads();
        try {
            body(db);
        } catch (...) {
            // Recording is stopped on a throw too, so the connection is not lent on still
            // recording; the partial region is dropped.
            db.stopRecordingReads();
            throw;
        }
        region = db.stopRecordingReads();
    });
    return region;
}

} // namespace ferrow
