/*
 * Wraps one SQLite prepared statement. A statement the Connection kept under the same UTF-8 text
 * is reused; otherwise the text is prepared anew. Either way the statement goes back to the
 * connection, rewound and unbound, when this object is destroyed or moved over. The constructor
 * records the tables the statement reads and writes, as the connection collects them during
 * preparation. step() reports the written tables once per run and tells the connection about
 * schema changes. Typed getters check each column's storage class and throw DecodingError on a
 * mismatch, while failed binds and steps throw DatabaseError carrying the statement's text.
 */
#include "Statement.h"

#include "Connection.h"
#include "DatabaseDate.h"
#include "DatabaseError.h"
#include "DecodingError.h"

#include <QStringDecoder>

#include <sqlite3.h>

#include <utility>

namespace ferrow {

namespace {

// Any code not listed, SQLITE_NULL included, is named "NULL" in decoding messages.
const char *storageClassName(int type)
{
    switch (type) {
    case SQLITE_INTEGER:
        return "an integer";
    case SQLITE_FLOAT:
        return "a real number";
    case SQLITE_TEXT:
        return "text";
    case SQLITE_BLOB:
        return "a blob";
    default:
        return "NULL";
    }
}

} // namespace

Statement::Statement(Connection &connection, const QString &sql)
    : m_connection(&connection)
    , m_sqlKey(sql.toUtf8())
{
    // A kept statement skips preparation and brings its table lists with it. Its read tables are
    // reported again because this use reads them too. Its schema generation stays the one it was
    // prepared under, not the current one.
    if (auto kept = connection.takeKeptStatement(m_sqlKey)) {
        m_statement = kept->statement;
        m_readTables = std::move(kept->prepared.readTables);
        m_writtenTables = std::move(kept->prepared.writtenTables);
        m_schemaGeneration = kept->schemaGeneration;
        connection.noteReadTables(m_readTables);
        return;
    }
    m_schemaGeneration = connection.schemaGeneration();
    const char *tail = nullptr;
    // The begin/end pair brackets the prepare call so the connection can collect the tables read
    // and written and whether the schema changes. endPrepare runs before the error check, so the
    // pair is closed even when preparation fails.
    connection.beginPrepare();
    const int rc = sqlite3_prepare_v2(connection.handle(), m_sqlKey.constData(), int(m_sqlKey.size()), &m_statement, &tail);
    Connection::Prepared prepared = connection.endPrepare();
    if (rc != SQLITE_OK)
        throw DatabaseError(sqlite3_extended_errcode(connection.handle()),
                            QString::fromUtf8(sqlite3_errmsg(connection.handle())), sql);
    // SQLite answers OK with no statement when the text holds only whitespace or comments.
    if (!m_statement)
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("no statement in the text"), sql);
    // Only whitespace may follow the first statement: "SELECT 1; " passes, while "SELECT 1; SELECT
    // 2" throws.
    if (tail && !QByteArray(tail).trimmed().isEmpty()) {
        // A throwing constructor runs no destructor, so the statement is finalized here instead of
        // being kept.
        sqlite3_finalize(std::exchange(m_statement, nullptr));
        // Anything after the first statement would be silently ignored otherwise.
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("more than one statement; use executeScript"), sql);
    }
    connection.noteReadTables(prepared.readTables);
    m_readTables = std::move(prepared.readTables);
    m_writtenTables = std::move(prepared.writtenTables);
    m_changesSchema = prepared.changesSchema;
}

Statement::~Statement()
{
    keepOrFinalize();
}

void Statement::keepOrFinalize() noexcept
{
    if (!m_statement)
        return;
    // Clearing m_statement first makes a second call a no-op.
    sqlite3_stmt *statement = std::exchange(m_statement, nullptr);
    // A failed step's error was reported by step(); reset only rewinds.
    sqlite3_reset(statement);
    // The rewind and cleared bindings let the next Statement with this text start from the first
    // row, unbound.
    sqlite3_clear_bindings(statement);
    try {
        // The table lists move into the kept entry, so this object no longer holds them. Only a
        // throw from keepStatement reaches the catch.
        m_connection->keepStatement(m_sqlKey, {statement, {std::move(m_readTables), std::move(m_writtenTables), m_changesSchema},
                                               m_schemaGeneration});
    } catch (...) {
        sqlite3_finalize(statement); // out of memory: not kept
    }
}

// The moved-from object keeps its connection but no statement, so its destructor hands nothing
// back.
Statement::Statement(Statement &&other) noexcept
    : m_connection(other.m_connection)
    , m_statement(std::exchange(other.m_statement, nullptr))
    , m_sqlKey(std::move(other.m_sqlKey))
    , m_readTables(std::move(other.m_readTables))
    , m_writtenTables(std::move(other.m_writtenTables))
    , m_changesSchema(other.m_changesSchema)
    , m_schemaGeneration(other.m_schemaGeneration)
    , m_started(other.m_started)
{
}

Statement &Statement::operator=(Statement &&other) noexcept
{
    if (this != &other) {
        // The statement held so far goes back to the connection before this object takes over the
        // other's.
        keepOrFinalize();
        m_connection = other.m_connection;
        m_statement = std::exchange(other.m_statement, nullptr);
        m_sqlKey = std::move(other.m_sqlKey);
        m_readTables = std::move(other.m_readTables);
        m_writtenTables = std::move(other.m_writtenTables);
        m_changesSchema = other.m_changesSchema;
        m_schemaGeneration = other.m_schemaGeneration;
        m_started = other.m_started;
    }
    return *this;
}

void Statement::check(int resultCode) const
{
    // The message is read from the connection's last error, so check() must follow the failing
    // call directly.
    if (resultCode != SQLITE_OK)
        throw DatabaseError(sqlite3_extended_errcode(m_connection->handle()),
                            QString::fromUtf8(sqlite3_errmsg(m_connection->handle())), sql());
}

Statement &Statement::bind(int index, std::nullptr_t)
{
    check(sqlite3_bind_null(m_statement, index));
    return *this;
}

Statement &Statement::bind(int index, int value)
{
    // Widened to 64 bits; bool takes the same path as 1 or 0.
    return bind(index, qint64(value));
}

Statement &Statement::bind(int index, qint64 value)
{
    check(sqlite3_bind_int64(m_statement, index, value));
    return *this;
}

Statement &Statement::bind(int index, double value)
{
    check(sqlite3_bind_double(m_statement, index, value));
    return *this;
}

Statement &Statement::bind(int index, bool value)
{
    return bind(index, qint64(value ? 1 : 0));
}

Statement &Statement::bind(int index, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since utf8 is destroyed when this returns.
    check(sqlite3_bind_text64(m_statement, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT,
                              SQLITE_UTF8));
    return *this;
}

Statement &Statement::bind(int index, const QByteArray &value)
{
    // A null QByteArray has no data pointer, which SQLite would store as NULL.
    static const char empty = 0;
    const char *data = value.isNull() ? &empty : value.constData();
    check(sqlite3_bind_blob64(m_statement, index, data, sqlite3_uint64(value.size()), SQLITE_TRANSIENT));
    return *this;
}

Statement &Statement::bind(int index, Timestamp value)
{
    // Stored as text, so timestamp() reads it back through text() and DatabaseDate::fromText.
    return bind(index, DatabaseDate::toText(value));
}

bool Statement::step()
{
    // Written tables are reported once per run, at its first step; reset() clears m_started so the
    // next run reports them again.
    if (!m_started) {
        m_started = true;
        m_connection->noteWrittenTables(m_writtenTables);
    }
    const int rc = sqlite3_step(m_statement);
    // A schema-changing statement signals on every step. Otherwise a nonzero reprepare count means
    // SQLite prepared this statement again since the last step; the last argument, 1, also resets
    // the counter to zero.
    if (m_changesSchema)
        m_connection->schemaChanged();
    else if (sqlite3_stmt_status(m_statement, SQLITE_STMTSTATUS_REPREPARE, 1) > 0)
        noteTablesAfterForeignSchemaChange();
    // The result is checked only after the schema bookkeeping, so that bookkeeping also runs for a
    // failing step.
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw DatabaseError(sqlite3_extended_errcode(m_connection->handle()),
                        QString::fromUtf8(sqlite3_errmsg(m_connection->handle())), sql());
}

// SQLite prepared the statement again by itself: another connection changed the schema
// (a trigger may now write more tables). No kept statement's table lists can be trusted,
// this one's included, and what this run writes is learnt from a fresh preparation.
void Statement::noteTablesAfterForeignSchemaChange()
{
    m_connection->schemaChanged();
    // Only its written tables are used. It is never stepped and goes back to the connection when
    // it leaves scope.
    const Statement fresh(*m_connection, sql());
    m_connection->noteWrittenTables(fresh.m_writtenTables);
}

void Statement::run()
{
    // step() throws on error, so a failing run stops at that step.
    while (step()) {
    }
}

void Statement::reset()
{
    // The error of a failed step is reported by step(); reset only rewinds.
    sqlite3_reset(m_statement);
    // The next step() reports the written tables again.
    m_started = false;
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_statement);
}

QString Statement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(m_statement, column));
}

bool Statement::isNull(int column) const
{
    // An out-of-range column is a decoding error, not a NULL.
    if (column < 0 || column >= columnCount())
        failDecoding(column, QStringLiteral("no such column"));
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

void Statement::failDecoding(int column, const QString &problem) const
{
    // Names the column as "2 (title)" when it exists, or by number alone, such as "7", when out of
    // range.
    const QString name = column >= 0 && column < columnCount()
        ? QStringLiteral("%1 (%2)").arg(column).arg(columnName(column))
        : QString::number(column);
    throw DecodingError(name, problem, sql());
}

void Statement::requireType(int column, int storageClass, const char *expected) const
{
    if (column < 0 || column >= columnCount())
        failDecoding(column, QStringLiteral("no such column"));
    const int type = sqlite3_column_type(m_statement, column);
    // A NULL read as an integer fails with "expected an integer, found NULL".
    if (type != storageClass)
        failDecoding(column, QStringLiteral("expected %1, found %2").arg(QLatin1String(expected),
                                                                           QLatin1String(storageClassName(type))));
}

QString Statement::text(int column) const
{
    requireType(column, SQLITE_TEXT, "text");
    // The text is fetched before its byte count, so the count is that of the text form.
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    const int size = sqlite3_column_bytes(m_statement, column);
    // The whole value is decoded in one call, so invalid UTF-8 fails instead of becoming
    // replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString result = decoder.decode(QByteArrayView(data, size));
    if (decoder.hasError())
        failDecoding(column, QStringLiteral("text is not valid UTF-8"));
    return result;
}

QByteArray Statement::blob(int column) const
{
    // A text value is returned as its raw UTF-8 bytes, without validation, before the blob check.
    if (column >= 0 && column < columnCount() && sqlite3_column_type(m_statement, column) == SQLITE_TEXT) {
        const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
        return QByteArray(data, sqlite3_column_bytes(m_statement, column));
    }
    requireType(column, SQLITE_BLOB, "a blob");
    const auto *data = static_cast<const char *>(sqlite3_column_blob(m_statement, column));
    const int size = sqlite3_column_bytes(m_statement, column);
    // An empty blob gives a non-null empty QByteArray, as bind stores an empty value.
    return size == 0 ? QByteArray("") : QByteArray(data, size);
}

qint64 Statement::integer(int column) const
{
    requireType(column, SQLITE_INTEGER, "an integer");
    return sqlite3_column_int64(m_statement, column);
}

double Statement::real(int column) const
{
    // An integer is widened, so 3 reads as 3.0.
    if (column >= 0 && column < columnCount() && sqlite3_column_type(m_statement, column) == SQLITE_INTEGER)
        return double(sqlite3_column_int64(m_statement, column));
    requireType(column, SQLITE_FLOAT, "a real number");
    return sqlite3_column_double(m_statement, column);
}

bool Statement::boolean(int column) const
{
    // Goes through integer(), so a real 1.0 or the text '1' fails as not an integer, and 2 fails
    // with "expected 0 or 1".
    const qint64 value = integer(column);
    if (value != 0 && value != 1)
        failDecoding(column, QStringLiteral("expected 0 or 1"));
    return value == 1;
}

Timestamp Statement::timestamp(int column) const
{
    // A value that is not text fails in text() before any parsing.
    const std::optional<Timestamp> value = DatabaseDate::fromText(text(column));
    if (!value)
        failDecoding(column, QStringLiteral("not a date in the form yyyy-MM-dd HH:mm:ss.SSS"));
    return *value;
}

std::optional<QString> Statement::optionalText(int column) const
{
    // NULL is checked first because every required getter throws on NULL; the other optional
    // getters do the same.
    return isNull(column) ? std::nullopt : std::optional(text(column));
}

std::optional<QByteArray> Statement::optionalBlob(int column) const
{
    return isNull(column) ? std::nullopt : std::optional(blob(column));
}

std::optional<qint64> Statement::optionalInteger(int column) const
{
    return isNull(column) ? std::nullopt : std::optional(integer(column));
}

std::optional<double> Statement::optionalReal(int column) const
{
    return isNull(column) ? std::nullopt : std::optional(real(column));
}

std::optional<bool> Statement::optionalBoolean(int column) const
{
    return isNull(column) ? std::nullopt : std::optional(boolean(column));
}

std::optional<Timestamp> Statement::optionalTimestamp(int column) const
{
    return isNull(column) ? std::nullopt : std::optional(timestamp(column));
}

QString Statement::sql() const
{
    // A moved-from Statement holds no statement and gives a null QString, which error messages
    // then carry.
    return m_statement ? QString::fromUtf8(sqlite3_sql(m_statement)) : QString();
}

} // namespace ferrow
