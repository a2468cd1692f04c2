#include "Connection.h"

#include "DatabaseError.h"

#include <sqlite3.h>

namespace ferrow {

namespace {

QString lowerName(const char *name)
{
    return QString::fromUtf8(name).toLower();
}

} // namespace

void Connection::Closer::operator()(sqlite3 *handle) const noexcept
{
    // Statements are finalized by their owners first; v2 defers the close if one is not.
    sqlite3_close_v2(handle);
}

Connection::Connection(const QString &path, Access access, const DatabaseConfiguration &configuration)
    : m_path(path)
{
    // Our own locks keep each connection on one thread at a time, so SQLite's need not.
    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE;
    flags |= access == Access::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    sqlite3 *handle = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &handle, flags, nullptr);
    m_handle.reset(handle);
    if (rc != SQLITE_OK) {
        const QString message = handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString();
        throw DatabaseError(handle ? sqlite3_extended_errcode(handle) : rc, message);
    }
    sqlite3_extended_result_codes(handle, 1);
    try {
        applySettings(configuration);
    } catch (...) {
        // The destructor does not run for a constructor that throws, and a statement
        // kept unfinalized would hold the handle, and its file, open for good.
        finalizeKeptStatements();
        throw;
    }
}

Connection::~Connection()
{
    // Before the handle closes: a statement left unfinalized keeps the connection open.
    finalizeKeptStatements();
}

void Connection::applySettings(const DatabaseConfiguration &configuration)
{
    sqlite3 *db = m_handle.get();
    sqlite3_busy_timeout(db, int(configuration.busyTimeout.count()));
    sqlite3_set_authorizer(db, &Connection::authorize, this);
    sqlite3_commit_hook(db, &Connection::onCommit, this);
    sqlite3_rollback_hook(db, &Connection::onRollback, this);
    // A non-database file fails here, on the first read of its header, before anything
    // is written to it.
    execute(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    execute(configuration.foreignKeysEnabled ? QStringLiteral("PRAGMA foreign_keys = ON")
                                             : QStringLiteral("PRAGMA foreign_keys = OFF"));
    if (configuration.prepareConnection)
        configuration.prepareConnection(*this);
}

void Connection::executeScript(const QString &sql)
{
    const QByteArray utf8 = sql.toUtf8();
    const char *tail = utf8.constData();
    const char *end = tail + utf8.size();
    while (tail < end) {
        sqlite3_stmt *raw = nullptr;
        const char *next = nullptr;
        beginPrepare();
        const int rc = sqlite3_prepare_v2(handle(), tail, int(end - tail), &raw, &next);
        const Prepared prepared = endPrepare();
        const QString text = QString::fromUtf8(tail, next ? next - tail : end - tail).trimmed();
        if (rc != SQLITE_OK)
            throw DatabaseError(sqlite3_extended_errcode(handle()), QString::fromUtf8(sqlite3_errmsg(handle())), text);
        tail = next;
        if (!raw)
            continue; // white space or a comment
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> statement(raw, &sqlite3_finalize);
        noteReadTables(prepared.readTables);
        noteWrittenTables(prepared.writtenTables);
        int step;
        while ((step = sqlite3_step(raw)) == SQLITE_ROW) {
        }
        if (prepared.changesSchema)
            schemaChanged();
        if (step != SQLITE_DONE)
            throw DatabaseError(sqlite3_extended_errcode(handle()), QString::fromUtf8(sqlite3_errmsg(handle())), text);
    }
}

namespace {

// Kept statements are few and hot; past this many the set is started afresh, so statements
// built from varying text cannot crowd out the ones every write uses.
constexpr qsizetype maximumKeptStatements = 64;

} // namespace

std::optional<Connection::KeptStatement> Connection::takeKeptStatement(const QByteArray &sql)
{
    const auto found = m_keptStatements.find(sql);
    if (found == m_keptStatements.end())
        return std::nullopt;
    KeptStatement kept = std::move(found.value());
    m_keptStatements.erase(found);
    return kept;
}

void Connection::keepStatement(const QByteArray &sql, KeptStatement kept)
{
    if (kept.prepared.changesSchema || kept.schemaGeneration != m_schemaGeneration || m_keptStatements.contains(sql)) {
        sqlite3_finalize(kept.statement);
        return;
    }
    if (m_keptStatements.size() >= maximumKeptStatements)
        finalizeKeptStatements();
    m_keptStatements.insert(sql, std::move(kept));
}

void Connection::schemaChanged()
{
    // A trigger added or dropped changes which tables a statement writes.
    finalizeKeptStatements();
    ++m_schemaGeneration;
}

void Connection::finalizeKeptStatements()
{
    for (const KeptStatement &kept : std::as_const(m_keptStatements))
        sqlite3_finalize(kept.statement);
    m_keptStatements.clear();
}

bool Connection::isInTransaction() const
{
    return sqlite3_get_autocommit(handle()) == 0;
}

qint64 Connection::changes() const
{
    return sqlite3_changes64(handle());
}

void Connection::beginPrepare()
{
    m_preparing = true;
    m_prepared = {};
}

Connection::Prepared Connection::endPrepare()
{
    m_preparing = false;
    return std::exchange(m_prepared, {});
}

void Connection::noteWrittenTables(const QSet<QString> &tables)
{
    m_pendingTables.unite(tables);
}

QSet<QString> Connection::takeCommittedTables()
{
    return std::exchange(m_committedTables, {});
}

void Connection::startRecordingReads()
{
    m_recordedReads.emplace();
}

QSet<QString> Connection::stopRecordingReads()
{
    QSet<QString> tables = m_recordedReads.value_or(QSet<QString>());
    m_recordedReads.reset();
    return tables;
}

void Connection::noteReadTables(const QSet<QString> &tables)
{
    if (m_recordedReads)
        m_recordedReads->unite(tables);
}

// Called while a statement is compiled, trigger programs included, so a statement knows
// every table it may write before it runs. Statements that SQLite modules (FTS5) prepare
// for themselves while ours run are outside beginPrepare()/endPrepare() and not counted.
int Connection::authorize(void *self, int action, const char *a, const char *b, const char *, const char *)
{
    auto *connection = static_cast<Connection *>(self);
    if (!connection->m_preparing)
        return SQLITE_OK;
    Prepared &prepared = connection->m_prepared;
    switch (action) {
    case SQLITE_READ:
        if (a)
            prepared.readTables.insert(lowerName(a));
        break;
    case SQLITE_DROP_TABLE:
        prepared.changesSchema = true;
        [[fallthrough]];
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        if (a)
            prepared.writtenTables.insert(lowerName(a));
        break;
    case SQLITE_ALTER_TABLE: // the table name is the second argument here
        if (b)
            prepared.writtenTables.insert(lowerName(b));
        prepared.changesSchema = true;
        break;
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TEMP_INDEX:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_TEMP_TRIGGER:
    case SQLITE_DROP_TEMP_VIEW:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_VIEW:
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_VTABLE:
        prepared.changesSchema = true;
        break;
    default:
        break;
    }
    return SQLITE_OK;
}

int Connection::onCommit(void *self)
{
    auto *connection = static_cast<Connection *>(self);
    connection->m_committedTables.unite(connection->m_pendingTables);
    connection->m_pendingTables.clear();
    return 0; // let the commit go ahead
}

void Connection::onRollback(void *self)
{
    static_cast<Connection *>(self)->m_pendingTables.clear();
}

} // namespace ferrow
