/*
 * Serves the realtime websocket protocol on sockets handed over from the HTTP side. accept passes
 * a raw socket to the QWebSocketServer, and onNewConnection gives each resulting socket a numbered
 * Session and journals when it opens and closes. onText dispatches heartbeat, phx_join,
 * access_token and phx_leave messages, and every frame in or out is recorded in the journal.
 * Behaviour flags, read from the journal on each message, decide whether heartbeats are answered,
 * joins are refused or dropped, and subscriptions are confirmed. publishChange sends a
 * postgres_changes event to each joined session that is allowed to see the row.
 */
#include "RealtimeHub.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

namespace ferrow::service {

namespace {

constexpr QLatin1StringView kTopicPrefix = QLatin1StringView("realtime:");

QJsonValue refOf(const QJsonObject &message)
{
    // A missing or non-string ref is answered with null rather than copied.
    const QJsonValue ref = message.value(QLatin1String("ref"));
    return ref.isString() ? ref : QJsonValue(QJsonValue::Null);
}

QJsonObject systemSubscribed(const QString &topic)
{
    return {{"event", "system"},
            {"payload", QJsonObject{{"channel", topic.mid(kTopicPrefix.size())},
                                    {"extension", "postgres_changes"},
                                    {"message", "Subscribed to PostgreSQL"},
                                    {"status", "ok"}}},
            {"ref", QJsonValue::Null},
            {"topic", topic}};
}

// The requested subscriptions echoed with server ids, as the hosted service does.
QJsonArray acceptedSubscriptions(const QJsonObject &joinPayload)
{
    QJsonArray subscriptions;
    // Ids start at 1 within each join and follow the order of the request: two requested filters
    // get ids 1 and 2.
    int subscriptionId = 1;
    const QJsonArray requested =
        joinPayload.value(QLatin1String("config")).toObject().value(QLatin1String("postgres_changes")).toArray();
    for (const QJsonValue &value : requested) {
        QJsonObject subscription = value.toObject();
        subscription.insert(QLatin1String("id"), subscriptionId++);
        subscriptions.append(subscription);
    }
    return subscriptions;
}

} // namespace

RealtimeHub::RealtimeHub(BackendJournal &journal, TokenCheck tokenCheck, QObject *parent)
    : QObject(parent),
      m_journal(journal),
      m_tokenCheck(std::move(tokenCheck)),
      m_server(new QWebSocketServer(QStringLiteral("ferrow-backend"), QWebSocketServer::NonSecureMode, this))
{
    connect(m_server, &QWebSocketServer::newConnection, this, &RealtimeHub::onNewConnection);
}

RealtimeHub::~RealtimeHub()
{
    // Each socket is disconnected from this object first, so aborting it does not run the
    // disconnected handler, which would record a close and schedule a second deletion of a socket
    // that is deleted here.
    for (QWebSocket *socket : m_sessions.keys()) {
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
}

void RealtimeHub::accept(QTcpSocket *socket)
{
    // QWebSocketServer performs the handshake on this socket and emits newConnection once the
    // handshake succeeds.
    m_server->handleConnection(socket);
}

void RealtimeHub::onNewConnection()
{
    // All pending connections are taken in one pass, since several handshakes can finish before
    // this slot runs.
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        // Ids only grow, so a client that reconnects appears in the journal under a new id.
        const int id = m_nextSocketId++;
        m_sessions.insert(socket, Session{id, {}, {}, false});
        m_journal.recordSocketEvent({id, SocketEvent::Kind::Opened, 0});
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString &text) { onText(socket, text); });
        connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray &data) {
            // Binary frames are only recorded; the messages handled here are text JSON.
            m_journal.recordFrame({m_sessions.value(socket).id, RecordedFrame::Direction::Received, data, true});
        });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            const auto it = m_sessions.find(socket);
            // A socket already gone from the map has been handled before, so its close is not
            // recorded twice.
            if (it == m_sessions.end())
                return;
            m_journal.recordSocketEvent({it->id, SocketEvent::Kind::Closed, int(socket->closeCode())});
            m_sessions.erase(it);
            socket->deleteLater();
        });
    }
}

void RealtimeHub::onText(QWebSocket *socket, const QString &text)
{
    const auto it = m_sessions.constFind(socket);
    if (it == m_sessions.constEnd())
        return;
    m_journal.recordFrame({it->id, RecordedFrame::Direction::Received, text.toUtf8(), false});
    // Text that is not a JSON object yields an empty object, so no branch below matches and the
    // frame is only recorded.
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString event = message.value(QLatin1String("event")).toString();
    const QString topic = message.value(QLatin1String("topic")).toString();
    if (event == QLatin1String("heartbeat") && topic == QLatin1String("phoenix")) {
        if (m_journal.realtimeBehaviour().replyToHeartbeats)
            reply(socket, message, QStringLiteral("ok"), {});
    } else if (event == QLatin1String("phx_join")) {
        handleJoin(socket, message);
    } else if (event == QLatin1String("access_token")) {
        handleAccessToken(socket, message);
    } else if (event == QLatin1String("phx_leave") && topic == it->topic) {
        m_sessions[socket].joined = false;
        reply(socket, message, QStringLiteral("ok"), {});
    }
}

void RealtimeHub::handleJoin(QWebSocket *socket, const QJsonObject &message)
{
    const RealtimeBehaviour behaviour = m_journal.realtimeBehaviour();
    const QString topic = message.value(QLatin1String("topic")).toString();
    const QJsonObject payload = message.value(QLatin1String("payload")).toObject();
    // A scripted refusal takes precedence over the token and topic checks.
    if (behaviour.refuseJoinReason) {
        reply(socket, message, QStringLiteral("error"), {{"reason", *behaviour.refuseJoinReason}});
        return;
    }
    const auto userId = m_tokenCheck(payload.value(QLatin1String("access_token")).toString());
    // Both checks run before any session state changes, so a failed join leaves an earlier joined
    // topic in place. When both fail, the reason names the token.
    if (!topic.startsWith(kTopicPrefix) || !userId) {
        reply(socket, message, QStringLiteral("error"),
              {{"reason", userId ? QStringLiteral("Invalid topic") : QStringLiteral("Invalid token")}});
        return;
    }
    // operator[] finds the existing session, because onText has already checked that the socket is
    // in the map.
    Session &session = m_sessions[socket];
    session.topic = topic;
    session.userId = *userId;
    session.joined = true;

    reply(socket, message, QStringLiteral("ok"), {{"postgres_changes", acceptedSubscriptions(payload)}});

    // The ok reply goes out before the abort, so the client sees its join accepted and then loses
    // the socket.
    if (behaviour.dropAfterJoin) {
        socket->abort();
        return;
    }
    if (!behaviour.confirmSubscription)
        return;
    // The timer checks the session again when it fires. A socket that closed, left, or moved to
    // another topic in the meantime gets no system message, and socket is used only as a map key
    // unless it is still present.
    QTimer::singleShot(behaviour.confirmDelay, this, [this, socket, topic] {
        const auto it = m_sessions.constFind(socket);
        if (it != m_sessions.constEnd() && it->joined && it->topic == topic)
            send(socket, systemSubscribed(topic));
    });
}

void RealtimeHub::handleAccessToken(QWebSocket *socket, const QJsonObject &message)
{
    Session &session = m_sessions[socket];
    const QString token = message.value(QLatin1String("payload")).toObject().value(QLatin1String("access_token")).toString();
    const auto userId = m_tokenCheck(token);
    // The token is accepted only on the topic this socket joined; otherwise the reply is an error
    // and the session is left unchanged.
    if (!session.joined || message.value(QLatin1String("topic")).toString() != session.topic) {
        reply(socket, message, QStringLiteral("error"), {{"reason", "unmatched topic"}});
        return;
    }
    // A token of another user must not move the subscription to that user's rows.
    if (!userId || (!session.userId.isEmpty() && !userId->isEmpty() && *userId != session.userId)) {
        reply(socket, message, QStringLiteral("error"), {{"reason", "Invalid token"}});
        return;
    }
    reply(socket, message, QStringLiteral("ok"), {});
}

void RealtimeHub::reply(QWebSocket *socket, const QJsonObject &message, const QString &status,
                        const QJsonObject &response)
{
    // The reply echoes the message's topic and ref, plus join_ref only when the client sent one as
    // a string, so the client can pair the reply with its request.
    QJsonObject answer{{"event", "phx_reply"},
                       {"payload", QJsonObject{{"response", response}, {"status", status}}},
                       {"ref", refOf(message)},
                       {"topic", message.value(QLatin1String("topic"))}};
    const QJsonValue joinRef = message.value(QLatin1String("join_ref"));
    if (joinRef.isString())
        answer.insert(QLatin1String("join_ref"), joinRef);
    send(socket, answer);
}

void RealtimeHub::send(QWebSocket *socket, const QJsonObject &message)
{
    const QByteArray text = QJsonDocument(message).toJson(QJsonDocument::Compact);
    // Every sent frame is recorded before it goes out, in the same compact JSON text that is sent.
    m_journal.recordFrame({m_sessions.value(socket).id, RecordedFrame::Direction::Sent, text, false});
    socket->sendTextMessage(QString::fromUtf8(text));
}

void RealtimeHub::publishChange(const RowChange &change)
{
    // A failed send can end a socket and change m_sessions, so walk a copy.
    const auto sessions = m_sessions;
    QJsonObject data;
    for (auto it = sessions.cbegin(); it != sessions.cend(); ++it) {
        // An empty change.userId reaches every joined session; otherwise only that user's sessions
        // get it. The contains check skips sockets that ended during an earlier send in this loop.
        if (!it->joined || (!change.userId.isEmpty() && it->userId != change.userId) || !m_sessions.contains(it.key()))
            continue;
        // The payload is built once and only when needed, so every recipient gets the same
        // commit_timestamp and nothing is built when no session qualifies.
        if (data.isEmpty()) {
            data = {{"columns", QJsonArray()},
                    {"commit_timestamp", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                    {"errors", QJsonValue::Null},
                    {"old_record", QJsonDocument::fromJson(change.oldRecord).object()},
                    {"record", QJsonDocument::fromJson(change.record).object()},
                    {"schema", "public"},
                    {"table", change.table},
                    {"type", change.type}};
        }
        // ids is the literal [1], the first id that acceptedSubscriptions hands out.
        send(it.key(), {{"event", "postgres_changes"},
                        {"payload", QJsonObject{{"data", data}, {"ids", QJsonArray{1}}}},
                        {"ref", QJsonValue::Null},
                        {"topic", it->topic}});
    }
}

void RealtimeHub::sendToAll(const QByteArray &payload, bool binary)
{
    for (QWebSocket *socket : m_sessions.keys()) {
        // keys() is a snapshot, so a socket removed during an earlier send is skipped.
        if (!m_sessions.contains(socket))
            continue;
        m_journal.recordFrame({m_sessions.value(socket).id, RecordedFrame::Direction::Sent, payload, binary});
        if (binary)
            socket->sendBinaryMessage(payload);
        else
            socket->sendTextMessage(QString::fromUtf8(payload));
    }
}

void RealtimeHub::dropAll()
{
    // abort ends each socket at once, without a websocket closing handshake.
    for (QWebSocket *socket : m_sessions.keys())
        socket->abort();
}

void RealtimeHub::closeAll(int closeCode)
{
    // Unlike dropAll, close goes through the websocket closing handshake with the given code.
    for (QWebSocket *socket : m_sessions.keys())
        socket->close(QWebSocketProtocol::CloseCode(closeCode));
}

} // namespace ferrow::service
