/*
 * Sends one POST over a raw TCP or TLS socket and reports only the final status code. The request
 * bytes are built once in the constructor; a queued start() opens the socket, send() writes them
 * once connected or encrypted, and readStatus() parses the status lines that arrive. Every ending
 * path (timeout, socket error, TLS error, disconnect or a parsed status) goes through finish(),
 * which acts only once.
 */
#include "CrashPost.h"

#include <QSslSocket>

namespace ferrow {

namespace {

constexpr qsizetype maxStatusLine = 1024;
constexpr qsizetype maxInterimHead = 16 * 1024;

QByteArray requestText(const QUrl &url, const CrashPost::Headers &headers, const QByteArray &body)
{
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray text = "POST " + target + " HTTP/1.1\r\nHost: " +
                      url.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toLatin1() + "\r\n";
    for (const auto &[name, value] : headers)
        text += name + ": " + value + "\r\n";
    text += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    return text + body;
}

// The status of "HTTP/1.x <code> <reason>", or 0 for anything else.
int statusOf(const QByteArray &statusLine)
{
    const QList<QByteArray> parts = statusLine.split(' ');
    bool ok = false;
    // Examples: "HTTP/1.1 202 Accepted" gives 202; "HTTP/2 200" or "HTTP/1.1 99 X" give 0.
    const int status = parts.size() >= 2 && parts[0].startsWith("HTTP/1.") ? parts[1].toInt(&ok) : 0;
    return ok && status >= 100 && status < 600 ? status : 0;
}

} // namespace

CrashPost::CrashPost(const QUrl &url, const Headers &headers, const QByteArray &body,
                     std::chrono::milliseconds timeout, QObject *parent)
    : QObject(parent), m_request(requestText(url, headers, body))
{
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] { finish(0); });
    // The timeout runs from construction, so it covers name lookup, connect, handshake and the
    // wait for the answer.
    m_timeout.start(timeout);
    QMetaObject::invokeMethod(this, [this, url] { start(url); }, Qt::QueuedConnection);
}

void CrashPost::start(const QUrl &url)
{
    if (m_finished)
        return; // aborted before it started
    const bool secure = url.scheme() == u"https";
    // The socket is a child of this object, so it is deleted along with it.
    QTcpSocket *socket = secure ? new QSslSocket(this) : new QTcpSocket(this);
    m_socket = socket;
    connect(socket, &QTcpSocket::readyRead, this, &CrashPost::readStatus);
    connect(socket, &QTcpSocket::errorOccurred, this, [this] { finish(0); });
    // A status that arrived with the close is read first; if it ends the post, the finish(0) after
    // it is a no-op.
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        readStatus();
        finish(0);
    });
    const auto port = quint16(url.port(secure ? 443 : 80));
    if (secure) {
        auto *tls = static_cast<QSslSocket *>(socket);
        connect(tls, &QSslSocket::encrypted, this, &CrashPost::send);
        connect(tls, &QSslSocket::sslErrors, this, [this] { finish(0); });
        tls->connectToHostEncrypted(url.host(), port);
    } else {
        connect(socket, &QTcpSocket::connected, this, &CrashPost::send);
        socket->connectToHost(url.host(), port);
    }
}

void CrashPost::send()
{
    if (m_socket && !m_finished)
        m_socket->write(m_request);
}

// Only the final status line matters: an interim answer (1xx, such as "100 Continue") is
// skipped with its headers, and the body of the answer is not read.
void CrashPost::readStatus()
{
    if (!m_socket || m_finished)
        return;
    m_received += m_socket->readAll();
    while (true) {
        const qsizetype end = m_received.indexOf("\r\n");
        if (end < 0) {
            if (m_received.size() > maxStatusLine)
                finish(0);
            return;
        }
        // A line that does not parse gives 0, which is not interim and so ends the post with 0.
        const int status = statusOf(m_received.left(end));
        const bool interim = status >= 100 && status < 200;
        if (!interim) {
            finish(status);
            return;
        }
        const qsizetype headEnd = m_received.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            if (m_received.size() > maxInterimHead)
                finish(0);
            return;
        }
        // Example: "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 202 Accepted\r\n" drops the interim
        // head, then loops and finishes with 202.
        m_received.remove(0, headEnd + 4);
    }
}

void CrashPost::finish(int status)
{
    if (m_finished)
        return;
    m_finished = true;
    m_timeout.stop();
    if (m_socket) {
        // Detaching first keeps the signals that abort() may emit from calling back into this
        // object.
        m_socket->disconnect(this);
        m_socket->abort();
    }
    Q_EMIT finished(status);
}

} // namespace ferrow
