#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpSocket>

#include <optional>

namespace ferrow::test {

// A deliberately plain HTTP/1.1 client: the service runs on its own thread, so blocking waits
// here are safe, and raw bytes let tests see exactly what went over the wire.
struct ProbeAnswer {
    int status = 0; // 0 when no HTTP status line came back
    QByteArray head;
    QByteArray body;
    QByteArray raw;
};

inline QByteArray httpRequest(const QByteArray &method, const QByteArray &target, const QByteArray &body = {},
                              const QList<QByteArray> &headers = {"apikey: ferrow-local-anon-key"})
{
    QByteArray out = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    for (const QByteArray &header : headers)
        out += header + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    return out;
}

// Sends the bytes and reads until the service closes the connection or the wait runs out.
inline ProbeAnswer exchange(quint16 port, const QByteArray &bytes, int waitMs = 5000)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    ProbeAnswer answer;
    if (!socket.waitForConnected(waitMs))
        return answer;
    socket.write(bytes);
    socket.waitForBytesWritten(waitMs);
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(waitMs))
        answer.raw += socket.readAll();
    answer.raw += socket.readAll();
    const qsizetype end = answer.raw.indexOf("\r\n\r\n");
    if (answer.raw.startsWith("HTTP/1.1 ") && end > 0) {
        answer.status = answer.raw.mid(9, 3).toInt();
        answer.head = answer.raw.left(end);
        answer.body = answer.raw.mid(end + 4);
    }
    return answer;
}

} // namespace ferrow::test
