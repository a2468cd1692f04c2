#pragma once

#include "HttpMessage.h"

#include <QObject>
#include <QPointer>
#include <QTcpSocket>

namespace ferrow::service {

// One client connection of the local service: reads HTTP/1.1 requests with Content-Length
// bodies one at a time (keep-alive, no pipelining ahead of an answer) and writes answers.
// A websocket upgrade is announced before anything is read from the socket, so the untouched
// socket can be handed to QWebSocketServer. Lives on the service thread.
class HttpConnection : public QObject {
    Q_OBJECT
public:
    HttpConnection(QTcpSocket *socket, qint64 maxBodyBytes, QObject *parent = nullptr);

    void respond(const HttpResponse &response);
    // Fault injection for client error paths.
    void closeWithoutAnswer();
    void writeRawAndClose(const QByteArray &bytes);
    // Gives the unread socket away (for the websocket handshake); this object then dies.
    QTcpSocket *releaseSocket();

Q_SIGNALS:
    void requestReceived(const ferrow::service::HttpRequest &request);
    void upgradeRequested(const ferrow::service::HttpRequest &head);

private:
    void onReadyRead();
    bool peekForUpgrade();
    void processBuffer();
    bool parseHead(const QByteArray &head, HttpRequest &request) const;

    QPointer<QTcpSocket> m_socket;
    QByteArray m_buffer;
    qint64 m_maxBodyBytes;
    bool m_awaitingAnswer = false;
    bool m_closeAfterAnswer = false;
};

} // namespace ferrow::service
