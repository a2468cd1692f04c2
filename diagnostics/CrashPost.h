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
// verified as usual; no redirect is followed. Ends with the answer's status, or 0 when
// there was none (no connection, a failed handshake, the timeout, abort()).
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
