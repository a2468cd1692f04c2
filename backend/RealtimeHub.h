#pragma once

#include "BackendJournal.h"
#include "RowChange.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>

#include <functional>
#include <optional>

class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace ferrow::service {

// The realtime endpoint: Phoenix channel frames (serialiser 1.0.0) over websockets that
// arrive through the HTTP port. Answers joins, heartbeats and access-token updates, and sends
// one "postgres_changes" frame per changed row only to the sockets of that row's owner.
// Lives on the service thread.
class RealtimeHub : public QObject {
    Q_OBJECT
public:
    // Maps an access token to its user id; empty optional when the token is not valid.
    using TokenCheck = std::function<std::optional<QString>(const QString &token)>;

    RealtimeHub(BackendJournal &journal, TokenCheck tokenCheck, QObject *parent = nullptr);
    ~RealtimeHub() override;

    void accept(QTcpSocket *socket);
    // An empty user id reaches every joined socket (scripted changes).
    void publishChange(const RowChange &change);
    void sendToAll(const QByteArray &payload, bool binary);
    void dropAll();
    void closeAll(int closeCode);
    int openSockets() const { return int(m_sessions.size()); }

private:
    struct Session {
        int id = 0;
        QString topic;
        QString userId;
        bool joined = false;
    };

    void onNewConnection();
    void onText(QWebSocket *socket, const QString &text);
    void handleJoin(QWebSocket *socket, const QJsonObject &message);
    void handleAccessToken(QWebSocket *socket, const QJsonObject &message);
    void reply(QWebSocket *socket, const QJsonObject &message, const QString &status, const QJsonObject &response);
    void send(QWebSocket *socket, const QJsonObject &message);

    BackendJournal &m_journal;
    TokenCheck m_tokenCheck;
    QWebSocketServer *m_server;
    QHash<QWebSocket *, Session> m_sessions;
    int m_nextSocketId = 1;
};

} // namespace ferrow::service
