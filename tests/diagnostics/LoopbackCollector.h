/*
 * Collects HTTP requests on a loopback port for tests. The constructor listens and hands each
 * accepted socket to serve, which buffers bytes until the head and any Content-Length body are
 * complete. It then records the request, writes the interim bytes and the final status, and closes
 * the connection. Status and interim answer are read when the answer is written, so set them
 * before the client sends.
 */
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

namespace ferrow::test {

// A one-purpose HTTP server on 127.0.0.1 that answers every request with one status (200
// unless told), after an interim answer when given one, and keeps it.
class LoopbackCollector {
public:
    struct Request {
        QByteArray requestLine;
        QByteArray headers;
        QByteArray body;
    };

    LoopbackCollector()
    {
        // With no port given the system picks a free one, which port() then reports.
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // Drains every pending connection, since one signal can stand for several.
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    void setStatus(int status) { m_status = status; }
    void setInterimAnswer(const QByteArray &answer) { m_interim = answer; }
    const QList<Request> &requests() const { return m_requests; }

private:
    void serve(QTcpSocket *socket)
    {
        // Per-connection buffer, freed with the socket on disconnect.
        auto *buffer = new QByteArray;
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, buffer] {
            delete buffer;
            socket->deleteLater();
        });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buffer->left(end);
            qsizetype length = 0;
            for (const QByteArray &line : head.split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            // Example: a head ending at 40 with Content-Length 5 needs 49 bytes before anything is
            // recorded.
            if (buffer->size() < end + 4 + length)
                return;
            const qsizetype lineEnd = head.indexOf("\r\n");
            // The request line is the head up to its first CRLF; the headers keep the rest without
            // it.
            m_requests.append({head.left(lineEnd), head.mid(lineEnd + 2), buffer->mid(end + 4, length)});
            buffer->remove(0, end + 4 + length);
            socket->write(m_interim);
            socket->write("HTTP/1.1 " + QByteArray::number(m_status) + " Answer\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
        });
    }

    QTcpServer m_server;
    QList<Request> m_requests;
    int m_status = 200;
    QByteArray m_interim;
};

} // namespace ferrow::test
