/*
 * Owns one PostgreSQL connection, prepares a schema on it, and routes auth, account deletion and
 * rest/v1 requests to the services built over that connection. Construction creates or upgrades
 * the schema before the services exist. Every database use goes through retryOnNewConnection,
 * which reconnects once when the connection is broken. A single-shot timer clears kept refresh
 * repeats: it rearms itself from each clearing's answer, and token requests start it when it is
 * idle.
 */
#include "StatefulBackend.h"

#include "AuthService.h"
#include "PgConnection.h"
#include "RestService.h"
#include "SchemaText.h"
#include "ServiceLog.h"
#include "ServiceReplies.h"
#include "Tokens.h"

namespace ferrow::service {

StatefulBackend::StatefulBackend(const BackendOptions &options, BackendJournal &journal)
    : m_options(options), m_journal(journal), m_db(std::make_unique<PgConnection>(*options.databaseConnection))
{
    // The schema and search_path must be in place before AuthService and RestService run any
    // statement.
    createSchema();
    m_auth = std::make_unique<AuthService>(*m_db, m_options, m_journal);
    m_rest = std::make_unique<RestService>(*m_db, m_journal);
    m_repeatsPassed.setSingleShot(true);
    QObject::connect(&m_repeatsPassed, &QTimer::timeout, &m_repeatsPassed, [this] { clearPassedRepeats(); });
    clearPassedRepeats(); // kept by an earlier run
}

StatefulBackend::~StatefulBackend()
{
    // Only a generated schema name is dropped; a configured schema is kept for later runs.
    if (!m_dropSchemaOnExit)
        return;
    try {
        m_db->execScript("DROP SCHEMA " + m_schema + " CASCADE");
    } catch (const PgFailure &failure) {
        qCWarning(log::service) << "cannot drop the private schema:" << failure.sqlState();
    }
}

void StatefulBackend::createSchema()
{
    // The role is cluster-wide and several services may start at once; a lost race is fine.
    try {
        m_db->execScript("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'authenticated') THEN "
                         "CREATE ROLE authenticated NOLOGIN; END IF; END $$");
    } catch (const PgFailure &failure) {
        // 23505 and 42710 are the states that a concurrent creation of the same role can raise;
        // any other failure propagates.
        if (failure.sqlState() != QLatin1String("23505") && failure.sqlState() != QLatin1String("42710"))
            throw;
    }
    QString name = m_options.schemaName;
    m_dropSchemaOnExit = name.isEmpty();
    if (name.isEmpty())
        name = QStringLiteral("fb_") + QString::fromLatin1(tokens::digest(tokens::random()).left(16));
    m_schema = m_db->quoteIdentifier(name);
    const bool exists = m_db->exec("SELECT 1 FROM pg_namespace WHERE nspname = $1", {name.toUtf8()}).rows() > 0;
    if (!exists)
        m_db->execScript("CREATE SCHEMA " + m_schema);
    // Set before the scripts so that their unqualified names are created in this schema.
    setSessionDefaults();
    PgTransaction transaction(*m_db);
    if (exists) {
        m_db->execScript(upgradeSql()); // kept from an earlier run, perhaps of an older build
    } else {
        m_db->execScript(schemaSql());
        m_db->execScript(accountsSql());
    }
    transaction.commit();
}

// Per connection: set again after every reconnection.
void StatefulBackend::setSessionDefaults()
{
    // The false argument makes both settings last for the session rather than only the current
    // transaction.
    m_db->exec("SELECT set_config('TimeZone', $1, false)", {m_options.timeZone.toUtf8()});
    m_db->exec("SELECT set_config('search_path', $1, false)", {m_schema});
}

// Runs work a second time only when it failed because the connection broke and reset succeeded,
// after restoring the session settings; otherwise, or if the second run fails, the failure
// propagates.
template<typename Work>
auto StatefulBackend::retryOnNewConnection(Work work) -> decltype(work())
{
    try {
        return work();
    } catch (const PgFailure &failure) {
        if (!m_db->isBroken())
            throw;
        qCWarning(log::service) << "database connection lost" << failure.sqlState() << "- connecting again";
        if (!m_db->reset())
            throw;
        setSessionDefaults();
        return work();
    }
}

void StatefulBackend::clearPassedRepeats()
{
    std::optional<std::chrono::milliseconds> next;
    try {
        next = retryOnNewConnection([&] { return m_auth->clearPassedRepeats(); });
    } catch (const PgFailure &failure) {
        qCWarning(log::service) << "cannot clear kept sessions" << failure.sqlState() << "- trying again";
        next = m_options.refreshRepeatWindow;
    }
    // An empty answer leaves the timer stopped until the next token request starts it.
    if (next)
        m_repeatsPassed.start(*next);
}

std::optional<ServiceResult> StatefulBackend::handle(const HttpRequest &request)
{
    // A refresh grant may have kept a session for a repeat.
    if (request.path == "/auth/v1/token" && !m_repeatsPassed.isActive())
        m_repeatsPassed.start(m_options.refreshRepeatWindow);
    try {
        return retryOnNewConnection([&] { return dispatch(request); });
    } catch (const PgFailure &failure) {
        // Only the SQLSTATE is logged: messages can quote bound values.
        qCWarning(log::service) << "database failure" << failure.sqlState() << "on" << request.method << request.path;
        // Without a connection nothing was done, and a later try may well succeed.
        if (m_db->isBroken())
            return ServiceResult{restError(503, failure.sqlState(), QStringLiteral("Database unavailable")), {}};
        return ServiceResult{restError(500, failure.sqlState(), QStringLiteral("Internal error")), {}};
    }
}

std::optional<ServiceResult> StatefulBackend::dispatch(const HttpRequest &request)
{
    // nullopt tells the caller that this backend does not serve the path.
    if (request.path.startsWith("/auth/v1/"))
        return ServiceResult{m_auth->handle(request), {}};
    if (request.path == "/functions/v1/delete-account")
        return m_auth->deleteAccount(request);
    if (!request.path.startsWith("/rest/v1/"))
        return std::nullopt;
    // rest/v1 needs a valid bearer; without one the answer is 401 and nothing runs as any user.
    const auto userId = m_auth->userForBearer(request);
    if (!userId) {
        HttpResponse refusal = restError(401, QStringLiteral("PGRST301"), QStringLiteral("JWT expired or invalid"));
        refusal.headers.emplaceBack("WWW-Authenticate", "Bearer error=\"invalid_token\"");
        return ServiceResult{refusal, {}};
    }
    return m_rest->handle(request, *userId);
}

std::optional<QString> StatefulBackend::userForAccessToken(const QString &token)
{
    // A socket's join asks this from the event loop: a database failure refuses the token
    // rather than leaving as an exception.
    try {
        return retryOnNewConnection([&] { return m_auth->userForAccessToken(token); });
    } catch (const PgFailure &failure) {
        qCWarning(log::service) << "database failure" << failure.sqlState() << "checking a socket's token";
        return std::nullopt;
    }
}

void StatefulBackend::confirmEmail(const QString &email)
{
    // Unlike userForAccessToken, a failure here propagates to the caller.
    retryOnNewConnection([&] { m_auth->confirmEmail(email); });
}

} // namespace ferrow::service
