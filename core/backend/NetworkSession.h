#pragma once

#include "support/Failure.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslConfiguration>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <optional>

class QThread;
class QWebSocket;

namespace ferrow {

// The one network stack of the backend client (what a URL session is elsewhere): a
// long-lived QNetworkAccessManager plus the TLS settings every request and websocket
// share. Certificate verification is never turned off; tests hand in their own CA.
// Main thread only, like every object that uses it; the requests themselves (sending
// bodies of megabytes, collecting and freeing the answers) run on the session's own
// network thread, and only the finished answer comes back.
class NetworkSession : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QUrl url;
        QList<QPair<QByteArray, QByteArray>> headers;
        std::optional<QByteArray> body;
        std::chrono::milliseconds timeout{60'000};
    };

    // A request that got an HTTP answer, whatever its status.
    struct Response {
        int status = 0;
        QByteArray body;
    };

    // No HTTP answer. ConnectionLost and TimedOut are the two that authentication
    // requests repeat once; description() is the platform's text. wasSent() tells whether
    // any of the request was written to the connection before it failed: only then may
    // the service have acted on it (a refused connection, a name or TLS failure, or a
    // time-out while connecting leave it false).
    class TransportError : public Failure {
    public:
        enum class Kind { TimedOut, ConnectionLost, Other };
        TransportError(Kind kind, QString text, bool sent = true)
            : Failure(std::move(text)), m_kind(kind), m_sent(sent)
        {
        }
        Kind kind() const { return m_kind; }
        bool wasSent() const { return m_sent; }

    private:
        Kind m_kind;
        bool m_sent;
    };

    explicit NetworkSession(QObject *parent = nullptr);
    // Aborts the requests still in flight, so every coroutine waiting on one resumes
    // with a transport error instead of waiting for ever.
    ~NetworkSession() override;

    void setSslConfiguration(const QSslConfiguration &configuration) { m_ssl = configuration; }
    const QSslConfiguration &sslConfiguration() const { return m_ssl; }

    // Bodies (and websocket messages) larger than this end the request as a transport
    // error instead of filling memory; a pull page of sealed clips stays far below it.
    void setMaximumResponseBytes(qint64 bytes) { m_maximumResponseBytes = bytes; }

    // Throws TransportError; never throws for an HTTP status. Virtual so tests can hold
    // requests back and force an interleaving.
    virtual QCoro::Task<Response> send(Request request);

    // A websocket with this session's TLS settings, owned by `parent`.
    QWebSocket *createWebSocket(QObject *parent) const;

    static const QString &timedOutText();

private:
    struct Exchange;
    class Worker;

    QThread *m_thread;
    Worker *m_worker; // lives on m_thread
    QSslConfiguration m_ssl = QSslConfiguration::defaultConfiguration();
    qint64 m_maximumResponseBytes = qint64(256) * 1024 * 1024;
};

} // namespace ferrow
