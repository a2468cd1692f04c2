#pragma once

#include "support/Failure.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

struct pg_conn;
struct pg_result;

namespace ferrow::service {

// A failed statement. Carries PostgreSQL's SQLSTATE and message; bound values never appear.
class PgFailure : public Failure {
public:
    PgFailure(QString sqlState, QString message, QString detail = {});
    const QString &sqlState() const { return m_sqlState; }
    const QString &message() const { return m_message; }
    const QString &detail() const { return m_detail; }

private:
    QString m_sqlState;
    QString m_message;
    QString m_detail;
};

// One text-format result; values are owned copies, NULL is an empty optional.
class PgResult {
public:
    explicit PgResult(pg_result *result);
    int rows() const;
    std::optional<QByteArray> value(int row, int column) const;
    QByteArray text(int row, int column) const { return value(row, column).value_or(QByteArray()); }

private:
    struct Deleter { void operator()(pg_result *result) const; };
    std::unique_ptr<pg_result, Deleter> m_result;
};

using PgParams = QList<std::optional<QByteArray>>;

// One libpq connection, used by a single thread. Statements run with bound text parameters.
class PgConnection {
public:
    explicit PgConnection(const QString &connectionInfo);
    // True once the server is gone (stopped, restarted, the socket lost): every statement
    // fails until reset() succeeds.
    bool isBroken() const;
    // Connects again with the same settings; session settings are lost and must be set
    // again. False while the server cannot be reached, or does not answer within seconds.
    bool reset();
    PgResult exec(const QByteArray &sql, const PgParams &params = {});
    // Several statements without parameters (schema scripts).
    void execScript(const QByteArray &sql);
    QByteArray quoteIdentifier(const QString &name);

private:
    struct Deleter { void operator()(pg_conn *connection) const; };
    std::unique_ptr<pg_conn, Deleter> m_connection;
};

// Commits when asked, rolls back otherwise; never throws from its destructor.
class PgTransaction {
public:
    explicit PgTransaction(PgConnection &connection);
    ~PgTransaction();
    PgTransaction(const PgTransaction &) = delete;
    PgTransaction &operator=(const PgTransaction &) = delete;
    void commit();

private:
    PgConnection &m_connection;
    bool m_open = true;
};

} // namespace ferrow::service

namespace ferrow::service {

// Inside a transaction: the rest of it runs as the requesting user, so the row rules apply
// exactly as they do for that user on the hosted service.
void enterUserRole(PgConnection &connection, const QString &userId);

// Inside a transaction: the rest of it writes timestamps as UTC text, whatever the session's
// zone. A device reads years 1 to 9999 with an offset of whole minutes: east of UTC the last
// hours of 9999 would read as year 10000, year 1 would carry a local-mean-time offset in
// seconds, and west of UTC it would read as 1 BC.
void serveTimestampsInUtc(PgConnection &connection);

} // namespace ferrow::service
