/*
 * Reads and writes the backend's REST tables. It builds table URLs with percent-encoded queries,
 * sends each request through send() with a token from SupabaseAuth, and turns answers into rows or
 * Failures. send() takes the client by value, so its coroutine frame holds its own copy of the
 * config, auth and network pointers and does not read the calling object after an await. Writes
 * with nothing to send return without a request, and reads accept only a JSON array of objects.
 */
#include "SupabaseREST.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace ferrow {

namespace {

// ";" is escaped too: the REST layer splits query items at ";" as well as at "&".
QByteArray encodeComponent(const QString &text)
{
    // Everything except unreserved characters and this list is percent-encoded, among them "&",
    // "=", "+", "#" and ";". For example, "a&b=c" becomes "a%26b%3Dc".
    return QUrl::toPercentEncoding(text, ":/,()*!$'@");
}

// A read that answers anything but a JSON array of objects is a failure: taken as "no
// rows", a proxy's HTML page would read as an empty account (no key check, nothing new).
QList<SupabaseREST::Row> rowsOf(const QByteArray &body)
{
    const auto unreadable = [] {
        // The status given is 200 because the exchange itself succeeded; only the body is at
        // fault.
        return SupabaseREST::Failure::server(200, QStringLiteral("The server sent an answer that could not be read."));
    };
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // A parse error or any non-array document, such as "{}" or an HTML page, fails the read.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        throw unreadable();
    const QJsonArray array = document.array();
    QList<SupabaseREST::Row> rows;
    rows.reserve(array.size());
    for (const QJsonValue &value : array) {
        // A single non-object element, as in [1, {}], fails the whole read rather than being
        // skipped.
        if (!value.isObject())
            throw unreadable();
        rows.append(value.toObject());
    }
    return rows;
}

// The service's own error object ("code" and "message" beside "details" and "hint"), not a
// page that a gateway or proxy sent in its place, perhaps after the service had acted.
bool isServiceError(const QByteArray &body)
{
    // An unparseable or non-object body yields an empty object here, so the check is false.
    const QJsonObject error = QJsonDocument::fromJson(body).object();
    return error.value(QLatin1String("code")).isString() && error.value(QLatin1String("message")).isString()
        && error.contains(QLatin1String("details")) && error.contains(QLatin1String("hint"));
}

} // namespace

SupabaseREST::SupabaseREST(SupabaseConfig config, SupabaseAuth *auth, NetworkSession *network)
    : m_config(std::move(config))
    , m_auth(auth)
    , m_network(network)
{
}

QString SupabaseREST::encodeQuery(const Query &query)
{
    // Pairs are joined with "&" in the container's iteration order, and both key and value are
    // encoded.
    QByteArray text;
    for (auto it = query.cbegin(); it != query.cend(); ++it) {
        if (!text.isEmpty())
            text += '&';
        text += encodeComponent(it.key()) + '=' + encodeComponent(it.value());
    }
    // After percent-encoding the text is plain ASCII, so the Latin-1 conversion loses nothing.
    return QString::fromLatin1(text);
}

QUrl SupabaseREST::tableURL(const QString &table, const Query &query) const
{
    QUrl url = m_config.appending(QStringLiteral("rest/v1/") + QString::fromLatin1(QUrl::toPercentEncoding(table)));
    if (!query.isEmpty())
        url.setQuery(encodeQuery(query), QUrl::StrictMode);
    return url;
}

QCoro::Task<QByteArray> SupabaseREST::send(SupabaseREST client, QUrl url, QByteArray method,
                                           std::optional<QByteArray> body, QByteArray prefer)
{
    // Without an auth client, nothing is sent and the caller sees notSignedIn.
    if (!client.m_auth)
        throw Failure::notSignedIn();
    // A failure to get a token passes on as one of a request that was never sent.
    QString token;
    try {
        token = co_await client.m_auth->validToken();
    } catch (const Failure &failure) {
        // Only Failure is converted; exceptions of other types thrown while getting the token
        // propagate unchanged.
        throw failure.unsent();
    }

    NetworkSession::Request request;
    request.method = method;
    request.url = url;
    request.headers = {{"apikey", client.m_config.anonKey().toUtf8()},
                       {"Authorization", "Bearer " + token.toUtf8()},
                       {"Content-Type", "application/json"}};
    // The Prefer header goes out only when given; reads pass an empty one.
    if (!prefer.isEmpty())
        request.headers.append({"Prefer", prefer});
    request.body = std::move(body);
    request.timeout = client.m_timeout;

    if (!client.m_network)
        throw Failure::transport(QStringLiteral("The network session is gone."));
    NetworkSession::Response response;
    // One attempt only: the transport's wasSent() flag is carried into the Failure.
    try {
        response = co_await client.m_network->send(std::move(request));
    } catch (const NetworkSession::TransportError &error) {
        throw Failure::transport(error.description(), error.wasSent());
    }
    // The token is listed as a secret, so an echo of it in the error text reads "[hidden]".
    if (response.status < 200 || response.status > 299)
        throw Failure::server(response.status, SupabaseAuth::readableError(response.body, response.status, {token}),
                              isServiceError(response.body));
    co_return std::move(response.body);
}

QCoro::Task<QList<SupabaseREST::Row>> SupabaseREST::get(QString table, Query query) const
{
    const QByteArray body = co_await send(*this, tableURL(table, query), "GET", std::nullopt, {});
    co_return rowsOf(body);
}

QCoro::Task<QByteArray> SupabaseREST::getBody(QString table, Query query) const
{
    // The raw body is returned without checking that it holds rows.
    co_return co_await send(*this, tableURL(table, query), "GET", std::nullopt, {});
}

QList<SupabaseREST::Row> SupabaseREST::parseRows(const QByteArray &body)
{
    return rowsOf(body);
}

QByteArray SupabaseREST::encodeRows(const QList<Row> &rows)
{
    QJsonArray array;
    for (const Row &row : rows)
        array.append(row);
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QCoro::Task<void> SupabaseREST::write(SupabaseREST client, QString table, QByteArray body, QByteArray prefer)
{
    // encodeRows of an empty list gives "[]", so an empty write returns without fetching a token
    // or sending anything.
    if (body.isEmpty() || body == "[]")
        co_return;
    co_await send(client, client.tableURL(table, {}), "POST", std::move(body), prefer);
}

QCoro::Task<void> SupabaseREST::insertIgnoringDuplicates(QString table, QList<Row> rows) const
{
    // The Prefer value asks the service to skip rows that conflict with existing ones and to
    // return no body.
    return write(*this, std::move(table), encodeRows(rows), "resolution=ignore-duplicates,return=minimal");
}

QCoro::Task<void> SupabaseREST::upsert(QString table, QList<Row> rows) const
{
    return write(*this, std::move(table), encodeRows(rows), "resolution=merge-duplicates,return=minimal");
}

QCoro::Task<QList<SupabaseREST::Row>> SupabaseREST::upsertBodyReturning(QString table, QByteArray body,
                                                                        QString select) const
{
    if (body.isEmpty() || body == "[]")
        co_return QList<Row>();
    // The select value names the columns the returned representation carries.
    const QUrl url = tableURL(table, {{QStringLiteral("select"), select}});
    const QByteArray answer =
        co_await send(*this, url, "POST", std::move(body), "resolution=merge-duplicates,return=representation");
    co_return rowsOf(answer);
}

QCoro::Task<void> SupabaseREST::patch(QString table, Query filter, Row values) const
{
    // The values become one JSON object, sent as a PATCH for the rows the filter selects.
    const QByteArray body = QJsonDocument(values).toJson(QJsonDocument::Compact);
    co_await send(*this, tableURL(table, filter), "PATCH", body, "return=minimal");
}

} // namespace ferrow
