#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <utility>

class QTcpSocket;

namespace ferrow {

// One HTTP/1.1 POST that carries exactly the headers it is given besides Host,
// Content-Length and Connection: unlike a general-purpose client, it adds no language,
// user agent or encoding that would tell the server about the user's system. https is
// verified as usual; no redirect is followed. Ends with the final answer's status (interim
// 1xx answers are skipped), or 0 when there was none (no connection, a failed handshake,
// the timeout, abort()). The request starts on the next turn of the event loop, so finished()
// is never emitted before the creator could connect to it, even when the connection fails
// within the call that starts it (a TLS setup that cannot start does).
class CrashPost : public QObject {
    Q_OBJECT
public:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    CrashPost(const QUrl &url, const Headers &headers, const QByteArray &body, std::chrono::milliseconds timeout,
              QObject *parent = nullptr);

    void abort() { finish(0); }
    bool isFinished() const { return m_finished; }

Q_SIGNALS:
    void finished(int status);

private:
    void start(const QUrl &url);
    void send();
    void readStatus();
    void finish(int status);

    QByteArray m_request;
    QByteArray m_received;
    QPointer<QTcpSocket> m_socket;
    QTimer m_timeout;
    bool m_finished = false;
};

} // namespace ferrow
