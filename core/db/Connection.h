#pragma once

#include "DatabaseConfiguration.h"
#include "Statement.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

struct sqlite3;

namespace ferrow {

// One SQLite connection, owned by its DatabasePool or DatabaseQueue and lent to the
// callable of a read or write access; never shared by two threads at once (the owner's
// locks see to that). Besides running statements it keeps the bookkeeping that
// observations need: the tables written by statements of the current transaction, moved
// to a committed set by SQLite's commit hook and dropped by its rollback hook.
class Connection {
public:
    enum class Access { ReadWrite, ReadOnly };

    // Opens (and for ReadWrite creates) the file; ":memory:" opens a private in-memory
    // database. Applies busy timeout, foreign keys and the configuration's prepare hook.
    Connection(const QString &path, Access access, const DatabaseConfiguration &configuration);
    ~Connection();

    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // One statement with its arguments bound in order; returns the number of rows it changed.
    template<typename... Args>
    qint64 execute(const QString &sql, const Args &...args);

    // Several statements separated by semicolons, without arguments (schema scripts).
    void executeScript(const QString &sql);

    bool isInTransaction() const;
    qint64 changes() const;
    const QString &path() const noexcept { return m_path; }
    sqlite3 *handle() const noexcept { return m_handle.get(); }

    // Observation support (used by Statement and the writers, not by repositories).
    struct Prepared {
        QSet<QString> readTables;
        QSet<QString> writtenTables;
        bool changesSchema = false; // CREATE, DROP, ALTER, ATTACH, DETACH
    };
    void beginPrepare();
    Prepared endPrepare();
    void noteWrittenTables(const QSet<QString> &tables);
    QSet<QString> takeCommittedTables();
    void startRecordingReads();
    QSet<QString> stopRecordingReads();
    void noteReadTables(const QSet<QString> &tables);

    // Statement reuse (used by Statement): preparing costs more than many statements take
    // to run, so a finished statement is kept, reset and unbound, for the next one with the
    // same SQL text. A kept statement's table lists hold until the schema changes (here, or
    // seen by SQLite preparing a statement again): then every kept statement goes, and
    // those in use are not kept when they finish.
    struct KeptStatement {
        sqlite3_stmt *statement = nullptr;
        Prepared prepared;
        quint64 schemaGeneration = 0;
    };
    std::optional<KeptStatement> takeKeptStatement(const QByteArray &sql);
    void keepStatement(const QByteArray &sql, KeptStatement kept);
    void schemaChanged();
    quint64 schemaGeneration() const noexcept { return m_schemaGeneration; }

private:
    struct Closer {
        void operator()(sqlite3 *handle) const noexcept;
    };
    static int authorize(void *self, int action, const char *a, const char *b, const char *c, const char *d);
    static int onCommit(void *self);
    static void onRollback(void *self);
    void applySettings(const DatabaseConfiguration &configuration);
    void finalizeKeptStatements();

    std::unique_ptr<sqlite3, Closer> m_handle;
    QString m_path;
    bool m_preparing = false;
    Prepared m_prepared;
    QSet<QString> m_pendingTables;
    QSet<QString> m_committedTables;
    std::optional<QSet<QString>> m_recordedReads;
    QHash<QByteArray, KeptStatement> m_keptStatements;
    quint64 m_schemaGeneration = 0;
};

template<typename... Args>
qint64 Connection::execute(const QString &sql, const Args &...args)
{
    Statement statement(*this, sql);
    statement.bindAll(args...);
    statement.run();
    return changes();
}

} // namespace ferrow
