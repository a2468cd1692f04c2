/*
 * Wraps libpq. A connection is opened with a connect timeout, statements run with bound text
 * parameters, and results are held in owning handles. Any failed statement becomes a PgFailure
 * carrying the SQLSTATE, primary message and detail. PgTransaction brackets work in BEGIN and then
 * COMMIT or ROLLBACK. enterUserRole and serveTimestampsInUtc issue SET LOCAL statements, which
 * last only until the surrounding transaction ends.
 */
#include "PgConnection.h"

#include <libpq-fe.h>

#include <vector>

namespace ferrow::service {

namespace {

PgFailure failureFrom(const PGresult *result, pg_conn *connection)
{
    // When there is no result or no diagnostic field, the connection's last error message is used,
    // and the state defaults to 08006, the SQLSTATE for a connection failure.
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const char *primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const char *detail = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL) : nullptr;
    const QString message = primary ? QString::fromUtf8(primary)
                                    : QString::fromUtf8(PQerrorMessage(connection)).trimmed();
    return PgFailure(state ? QString::fromLatin1(state) : QStringLiteral("08006"), message,
                     detail ? QString::fromUtf8(detail) : QString());
}

// Every connection, and every reconnection after a lost one, gives up after this long: a
// database that accepts and never answers must not hold the service's only thread.
constexpr const char *connectTimeoutSeconds = "5";

pg_conn *connectBounded(const QString &connectionInfo)
{
    // The connection string, or URI, is expanded in place of "dbname"; the bound after it wins.
    const QByteArray info = connectionInfo.toUtf8();
    const char *const keys[] = {"dbname", "connect_timeout", nullptr};
    const char *const values[] = {info.constData(), connectTimeoutSeconds, nullptr};
    // The final 1 asks libpq to expand "dbname" as a full connection string or URI. Keys after it
    // override what that string sets, so connect_timeout stays at 5 seconds.
    return PQconnectdbParams(keys, values, 1);
}

} // namespace

PgFailure::PgFailure(QString sqlState, QString message, QString detail)
    : Failure(QStringLiteral("Database error ") + sqlState + QStringLiteral(": ") + message),
      m_sqlState(std::move(sqlState)),
      m_message(std::move(message)),
      m_detail(std::move(detail))
{
}

void PgResult::Deleter::operator()(pg_result *result) const
{
    PQclear(result);
}

PgResult::PgResult(pg_result *result) : m_result(result) {}

int PgResult::rows() const
{
    return PQntuples(m_result.get());
}

std::optional<QByteArray> PgResult::value(int row, int column) const
{
    if (PQgetisnull(m_result.get(), row, column))
        return std::nullopt;
    return QByteArray(PQgetvalue(m_result.get(), row, column), PQgetlength(m_result.get(), row, column));
}

void PgConnection::Deleter::operator()(pg_conn *connection) const
{
    PQfinish(connection);
}

PgConnection::PgConnection(const QString &connectionInfo)
    : m_connection(connectBounded(connectionInfo))
{
    // A null handle happens only when libpq could not allocate one, hence the out-of-memory
    // reason.
    if (!m_connection || PQstatus(m_connection.get()) != CONNECTION_OK) {
        const QString reason = m_connection ? QString::fromUtf8(PQerrorMessage(m_connection.get())).trimmed()
                                            : QStringLiteral("out of memory");
        throw PgFailure(QStringLiteral("08001"), QStringLiteral("cannot connect to PostgreSQL: ") + reason);
    }
    // An empty notice processor silences server notices, which libpq would otherwise print to
    // stderr.
    PQsetNoticeProcessor(m_connection.get(), [](void *, const char *) {}, nullptr);
}

bool PgConnection::isBroken() const
{
    return PQstatus(m_connection.get()) == CONNECTION_BAD;
}

bool PgConnection::reset()
{
    // PQreset reconnects with the stored parameters, so the connect timeout applies here too.
    PQreset(m_connection.get());
    return !isBroken();
}

PgResult PgConnection::exec(const QByteArray &sql, const PgParams &params)
{
    std::vector<const char *> values;
    std::vector<int> lengths;
    values.reserve(params.size());
    lengths.reserve(params.size());
    for (const auto &param : params) {
        // An empty optional is passed as a null pointer, which libpq sends as SQL NULL.
        values.push_back(param ? param->constData() : nullptr);
        lengths.push_back(param ? int(param->size()) : 0);
    }
    // A null type array lets the server infer each parameter's type, and the final 0 asks for
    // text-format results, which PgResult::value copies as bytes.
    PGresult *raw = PQexecParams(m_connection.get(), sql.constData(), int(params.size()), nullptr, values.data(),
                                 lengths.data(), nullptr, 0);
    const auto status = PQresultStatus(raw);
    // Only command and tuple results count as success. Anything else, including a null result, is
    // freed and then thrown as a PgFailure.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        PgFailure failure = failureFrom(raw, m_connection.get());
        PQclear(raw);
        throw failure;
    }
    return PgResult(raw);
}

void PgConnection::execScript(const QByteArray &sql)
{
    // PQexec runs several semicolon-separated statements in one call and takes no parameters.
    PGresult *raw = PQexec(m_connection.get(), sql.constData());
    const auto status = PQresultStatus(raw);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        PgFailure failure = failureFrom(raw, m_connection.get());
        PQclear(raw);
        throw failure;
    }
    PQclear(raw);
}

QByteArray PgConnection::quoteIdentifier(const QString &name)
{
    const QByteArray utf8 = name.toUtf8();
    // The identifier comes back double-quoted. A null result is reported as a PgFailure instead of
    // being passed on.
    char *quoted = PQescapeIdentifier(m_connection.get(), utf8.constData(), size_t(utf8.size()));
    if (!quoted)
        throw PgFailure(QStringLiteral("42602"), QStringLiteral("invalid identifier"));
    QByteArray out(quoted);
    PQfreemem(quoted);
    return out;
}

PgTransaction::PgTransaction(PgConnection &connection) : m_connection(connection)
{
    // BEGIN runs in the constructor, so a failure to start throws before the object exists, and no
    // ROLLBACK is issued for it.
    m_connection.execScript("BEGIN");
}

PgTransaction::~PgTransaction()
{
    if (!m_open)
        return;
    try {
        m_connection.execScript("ROLLBACK");
    } catch (...) {
        // The connection is broken; there is nothing left to roll back.
    }
}

void PgTransaction::commit()
{
    // The transaction is marked closed before COMMIT runs, so if COMMIT throws, the destructor
    // does not try a ROLLBACK.
    m_open = false;
    m_connection.execScript("COMMIT");
}

} // namespace ferrow::service

namespace ferrow::service {

void enterUserRole(PgConnection &connection, const QString &userId)
{
    // SET LOCAL lasts only until the transaction ends, so the role goes back to the session's own
    // after commit or rollback.
    connection.execScript("SET LOCAL ROLE authenticated");
    // Passing true as the third argument makes this setting transaction-local too. The user id is
    // bound as a parameter, not spliced into the SQL.
    connection.exec("SELECT set_config('request.jwt.claim.sub', $1, true)", {userId.toUtf8()});
}

void serveTimestampsInUtc(PgConnection &connection)
{
    connection.execScript("SET LOCAL TimeZone = 'UTC'");
}

} // namespace ferrow::service
