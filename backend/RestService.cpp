/*
 * Runs a translated rest/v1 statement as the requesting user and turns its result into an HTTP
 * answer plus the row changes for realtime. handle translates first and refuses with 400 without
 * touching the database. It then opens a transaction, prepares the session, executes and commits.
 * Write results are read by column position, following the RETURNING layout of RestQuery, and
 * database failures become error answers whose status comes from their SQLSTATE.
 */
#include "RestService.h"

#include "PgConnection.h"
#include "RestQuery.h"
#include "ServiceReplies.h"

#include <QJsonDocument>

namespace ferrow::service {

namespace {

// PostgREST's mapping of the SQLSTATEs a client can provoke.
int statusFor(const QString &sqlState)
{
    // Checked before the class-23 rule, so a unique violation gives 409 while, e.g., a not-null
    // violation (23502) gives 400.
    if (sqlState == QLatin1String("23505"))
        return 409;
    if (sqlState == QLatin1String("42501"))
        return 403;
    if (sqlState.startsWith(QLatin1String("22")) || sqlState.startsWith(QLatin1String("23")))
        return 400;
    return 500;
}

QList<RowChange> changesOf(const RestStatement &statement, const PgResult &result, const QString &userId)
{
    QList<RowChange> changes;
    if (!statement.table->announcesChanges)
        return changes;
    for (int row = 0; row < result.rows(); ++row) {
        // PostgreSQL's text for boolean true is t. An insert gets {} as its old record and an
        // update gets the key JSON from column 2.
        const bool inserted = result.text(row, 1) == "t";
        changes.append({userId, statement.table->name, inserted ? QStringLiteral("INSERT") : QStringLiteral("UPDATE"),
                        result.text(row, 0), inserted ? QByteArray("{}") : result.text(row, 2)});
    }
    return changes;
}

// The rows a write stored, as its answer: a row its row rules turned down is not among them.
QByteArray storedRows(const PgResult &result)
{
    QByteArrayList rows;
    for (int row = 0; row < result.rows(); ++row)
        rows << result.text(row, 3);
    return '[' + rows.join(',') + ']';
}

} // namespace

ServiceResult RestService::handle(const HttpRequest &request, const QString &userId)
{
    RestStatement statement;
    try {
        statement = translateRestRequest(request);
    } catch (const RestRefusal &refusal) {
        m_journal.recordViolation(request, refusal.description());
        return {restError(400, QStringLiteral("PGRST100"), refusal.description()), {}};
    }
    try {
        PgTransaction transaction(m_db);
        serveTimestampsInUtc(m_db);
        enterUserRole(m_db, userId);
        const PgResult result = m_db.exec(statement.sql, statement.params);
        transaction.commit();
        if (statement.kind == RestStatement::Kind::Read)
            return {HttpResponse::json(200, result.text(0, 0)), {}};
        const int status = statement.kind == RestStatement::Kind::Insert ? 201 : 204;
        if (statement.answersRows)
            return {HttpResponse::json(status, storedRows(result)), changesOf(statement, result, userId)};
        return {HttpResponse::empty(status), changesOf(statement, result, userId)};
    } catch (const PgFailure &failure) {
        return {restError(statusFor(failure.sqlState()), failure.sqlState(), failure.message(), failure.detail()), {}};
    }
}

} // namespace ferrow::service
