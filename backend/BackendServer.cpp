/*
 * Listens for HTTP or HTTPS, wraps each accepted socket in an HttpConnection and routes what it
 * reports. A request is journaled and checked for the anon key, then answered from a queued
 * scripted answer if there is one, otherwise by the StatefulBackend, whose row changes go to the
 * RealtimeHub after the response is written. An upgrade to the websocket path is checked and its
 * socket handed to the hub, which resolves access tokens through userForToken. The stateful
 * backend exists only after start, and only with a database connection.
 */
#include "BackendServer.h"

#include "HttpConnection.h"
#include "RealtimeHub.h"
#include "ServiceLog.h"
#include "ServiceReplies.h"
#include "StatefulBackend.h"

#include "support/Failure.h"

#include <QPointer>
#include <QSslServer>
#include <QTcpServer>
#include <QTimer>

#include <sodium.h>

namespace ferrow::service {

namespace {

constexpr QByteArrayView kWebSocketPath = "/realtime/v1/websocket";

bool sameSecret(const QByteArray &a, const QByteArray &b)
{
    // sodium_memcmp takes the same time wherever the bytes differ; keys of a different length are
    // rejected before it.
    return a.size() == b.size() && sodium_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

// The gateway's own refusals (no or wrong API key, no such endpoint), as {"message": ...}.
HttpResponse messageResponse(int status, const QString &message)
{
    return jsonReply(status, {{"message", message}});
}

} // namespace

BackendServer::BackendServer(const BackendOptions &options, BackendJournal &journal, QObject *parent)
    : QObject(parent),
      m_options(options),
      m_journal(journal),
      m_listener(options.tls ? new QSslServer(this) : new QTcpServer(this)),
      m_realtime(new RealtimeHub(journal, [this](const QString &token) { return userForToken(token); }, this))
{
    if (options.tls)
        static_cast<QSslServer *>(m_listener)->setSslConfiguration(*options.tls);
    connect(m_listener, &QTcpServer::pendingConnectionAvailable, this, &BackendServer::onNewConnection);
}

BackendServer::~BackendServer() = default;

quint16 BackendServer::start()
{
    // Created before listening, so it exists before any request can arrive.
    if (m_options.databaseConnection)
        m_stateful = std::make_unique<StatefulBackend>(m_options, m_journal);
    // Port 0 lets the system choose; the returned value is the port actually bound.
    if (!m_listener->listen(m_options.address, m_options.port))
        throw Failure(QStringLiteral("Cannot listen: ") + m_listener->errorString());
    qCInfo(log::service) << "listening on port" << m_listener->serverPort();
    return m_listener->serverPort();
}

void BackendServer::onNewConnection()
{
    // Drains every queued connection, since one signal may stand for several.
    while (QTcpSocket *socket = m_listener->nextPendingConnection()) {
        // Answers and realtime frames go out whole, each in one write: Nagle would only hold
        // a frame back behind the client's delayed ACK of the one before.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Parented to the server, so no connection outlives it.
        auto *connection = new HttpConnection(socket, m_options.maxBodyBytes, this);
        connect(connection, &HttpConnection::requestReceived, this,
                [this, connection](const HttpRequest &request) { onRequest(connection, request); });
        connect(connection, &HttpConnection::upgradeRequested, this,
                [this, connection](const HttpRequest &head) { onUpgrade(connection, head); });
    }
}

std::optional<HttpResponse> BackendServer::apiKeyRefusal(const QString &presentedKey) const
{
    // A missing key and a wrong one get different messages, both with status 401.
    if (presentedKey.isEmpty())
        return messageResponse(401, QStringLiteral("No API key found in request"));
    if (!sameSecret(presentedKey.toUtf8(), m_options.anonKey.toUtf8()))
        return messageResponse(401, QStringLiteral("Invalid API key"));
    return std::nullopt;
}

void BackendServer::onRequest(HttpConnection *connection, const HttpRequest &request)
{
    // Recorded before the key check, so refused requests appear in the journal too.
    m_journal.recordRequest(request);
    if (auto refusal = apiKeyRefusal(QString::fromUtf8(request.header("apikey")))) {
        connection->respond(*refusal);
        return;
    }
    // A queued script takes precedence over the stateful backend for the same method and path.
    if (auto answer = m_journal.takeScripted(request.method, request.path)) {
        play(connection, *answer);
        return;
    }
    answerStatefully(connection, request);
}

void BackendServer::answerStatefully(HttpConnection *connection, const HttpRequest &request)
{
    std::optional<ServiceResult> result;
    if (m_stateful)
        result = m_stateful->handle(request);
    // Without a database, or when the backend has no such endpoint, the request is recorded as a
    // violation and gets 404.
    if (!result) {
        m_journal.recordViolation(request, QStringLiteral("no endpoint or scripted answer"));
        connection->respond(messageResponse(404, QStringLiteral("Not found")));
        return;
    }
    connection->respond(result->response);
    // Published only after the response has been handed to the connection.
    publish(result->changes);
}

void BackendServer::publish(const QList<RowChange> &changes)
{
    for (const RowChange &change : changes)
        m_realtime->publishChange(change);
}

void BackendServer::play(HttpConnection *connection, const ScriptedAnswer &answer)
{
    // A delayed answer may fire after the connection is gone; the guarded pointer turns the action
    // into a no-op then, and the timer's context ties it to the server's lifetime.
    QPointer<HttpConnection> target(connection);
    auto act = [target, answer] {
        if (!target)
            return;
        switch (answer.action) {
        case ScriptedAnswer::Action::Respond:
            target->respond({answer.status, answer.headers, answer.body});
            break;
        case ScriptedAnswer::Action::CloseBeforeResponse:
            target->closeWithoutAnswer();
            break;
        case ScriptedAnswer::Action::Hang:
            // Nothing is written, leaving the client waiting for an answer.
            break;
        case ScriptedAnswer::Action::Garbage:
            target->writeRawAndClose("\x01\x02 this is not HTTP \xff\r\n\r\n");
            break;
        case ScriptedAnswer::Action::CloseAfterHeaders:
            // Promises a 1000-byte body, sends one byte and closes, producing a truncated
            // response.
            target->writeRawAndClose("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n[");
            break;
        }
    };
    if (answer.delay.count() > 0)
        QTimer::singleShot(answer.delay, this, act);
    else
        act();
}

void BackendServer::onUpgrade(HttpConnection *connection, const HttpRequest &head)
{
    m_journal.recordRequest(head);
    std::optional<HttpResponse> refusal;
    // Checked in order: path, the apikey query parameter, serializer version "1.0.0", then a
    // refusal forced through the journal; the first that fails decides the answer.
    if (head.path != kWebSocketPath)
        refusal = messageResponse(404, QStringLiteral("Not found"));
    else if (auto keyRefusal = apiKeyRefusal(head.queryValue(u"apikey")))
        refusal = keyRefusal;
    else if (head.queryValue(u"vsn") != QLatin1String("1.0.0"))
        refusal = messageResponse(400, QStringLiteral("Unsupported serializer version"));
    else if (m_journal.realtimeBehaviour().refuseUpgrade)
        refusal = messageResponse(503, QStringLiteral("Realtime unavailable"));
    if (refusal) {
        // Written raw and closed, since this connection is handling an upgrade rather than a
        // request awaiting respond.
        connection->writeRawAndClose(refusal->serialize());
        return;
    }
    // From here the socket belongs to the hub, no longer to the HttpConnection.
    m_realtime->accept(connection->releaseSocket());
}

std::optional<QString> BackendServer::userForToken(const QString &token)
{
    // Without accounts every token is taken, and scripted changes reach every socket.
    if (!m_stateful)
        return QString();
    // With accounts, an empty token is refused before any lookup.
    if (token.isEmpty())
        return std::nullopt;
    return m_stateful->userForAccessToken(token);
}

} // namespace ferrow::service
