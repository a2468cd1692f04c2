#pragma once

#include "BackendFailure.h"
#include "NetworkSession.h"
#include "SupabaseAuth.h"
#include "SupabaseConfig.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>

#include <QCoroTask>

#include <chrono>

namespace ferrow {

// The single path to the backend's REST data interface ("rest/v1"). A plain value:
// copies share the one SupabaseAuth (for tokens) and NetworkSession; it keeps no
// other state. Every operation carries "apikey", "Authorization" and "Content-Type",
// the writes also "Prefer". Never retried. Main thread, like its auth and network.
class SupabaseREST {
public:
    using Row = QJsonObject;
    // Query items in the backend's query language ("select", "limit", "id" = "eq.<id>"...),
    // sent in no particular order.
    using Query = QMap<QString, QString>;

    // Shared with SupabaseAuth, whose not-signed-in a call here passes on.
    using Failure = BackendFailure;

    SupabaseREST(SupabaseConfig config, SupabaseAuth *auth, NetworkSession *network);

    void setRequestTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    // The rows of a JSON array of objects; any other 2xx body is a Failure.
    QCoro::Task<QList<Row>> get(QString table, Query query) const;
    // get() in two halves, so a large page can be parsed off the caller's thread: the
    // answer's body, then its rows (parseRows throws Failure like get(); any thread).
    QCoro::Task<QByteArray> getBody(QString table, Query query) const;
    static QList<Row> parseRows(const QByteArray &body);
    // No rows: returns at once, asks for no token and sends nothing.
    QCoro::Task<void> insertIgnoringDuplicates(QString table, QList<Row> rows) const;
    QCoro::Task<void> upsert(QString table, QList<Row> rows) const;
    // upsert() in two halves, so a large batch can be encoded off the caller's thread: the
    // body of the rows (any thread), then the request, answered with the rows the server
    // stored, each with only the columns `select` names ("id,updated_at"): a row the server
    // turned down (its row rules keep a newer version) is missing from the answer. An empty
    // array sends nothing.
    static QByteArray encodeRows(const QList<Row> &rows);
    QCoro::Task<QList<Row>> upsertBodyReturning(QString table, QByteArray body, QString select) const;
    QCoro::Task<void> patch(QString table, Query filter, Row values) const;

    // Query text with names and values percent-encoded so the server decodes exactly
    // what was given: "+" is "%2B" (a form decoder would read a space), "&", ";", "=",
    // "#" and "%" are escaped; ":", "/", ",", "(", ")" and "*" stay readable.
    static QString encodeQuery(const Query &query);

private:
    // Copies of everything it needs: a caller's client may be gone before the answer.
    static QCoro::Task<QByteArray> send(SupabaseREST client, QUrl url, QByteArray method,
                                        std::optional<QByteArray> body, QByteArray prefer);
    static QCoro::Task<void> write(SupabaseREST client, QString table, QByteArray body, QByteArray prefer);
    QUrl tableURL(const QString &table, const Query &query) const;

    SupabaseConfig m_config;
    QPointer<SupabaseAuth> m_auth;
    QPointer<NetworkSession> m_network;
    std::chrono::milliseconds m_timeout{60'000};
};

} // namespace ferrow
