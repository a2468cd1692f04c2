#include "NetworkSession.h"

#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QWebSocket>

#include <memory>

namespace ferrow {

namespace {

// Owns a reply from the line that creates it; the manager may have deleted it first.
class ReplyGuard {
public:
    explicit ReplyGuard(QNetworkReply *reply) : m_reply(reply) {}
    ~ReplyGuard()
    {
        if (m_reply)
            m_reply->deleteLater();
    }
    ReplyGuard(const ReplyGuard &) = delete;
    ReplyGuard &operator=(const ReplyGuard &) = delete;
    QNetworkReply *get() const { return m_reply; }

private:
    QPointer<QNetworkReply> m_reply;
};

QNetworkRequest buildRequest(const NetworkSession::Request &request, const QSslConfiguration &ssl)
{
    QNetworkRequest out(request.url);
    out.setSslConfiguration(ssl);
    // Our own timer decides about time-outs, so the error can be told apart from an abort.
    out.setTransferTimeout(0);
    for (const auto &[name, value] : request.headers)
        out.setRawHeader(name, value);
    return out;
}

// Errors of the connection itself, as opposed to Qt's names for HTTP error statuses.
bool isTransportError(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    return (code >= 1 && code < 200) || error == QNetworkReply::ProtocolUnknownError
           || error == QNetworkReply::ProtocolFailure;
}

} // namespace

NetworkSession::NetworkSession(QObject *parent)
    : QObject(parent)
{
    // Nothing listens to authenticationRequired, so a 401 comes back as an answer.
}

NetworkSession::~NetworkSession()
{
    const auto replies = m_manager.findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly);
    for (QNetworkReply *reply : replies)
        reply->abort();
}

const QString &NetworkSession::timedOutText()
{
    static const QString text = QStringLiteral("The request timed out.");
    return text;
}

QCoro::Task<NetworkSession::Response> NetworkSession::send(Request request)
{
    const QNetworkRequest networkRequest = buildRequest(request, m_ssl);
    const ReplyGuard reply(
        request.body ? m_manager.sendCustomRequest(networkRequest, request.method, *request.body)
                     : m_manager.sendCustomRequest(networkRequest, request.method));

    // Shared with the reply's handlers, which may outlive this frame until the
    // reply's deferred deletion.
    enum class Abort { None, TimedOut, TooLarge };
    const auto abort = std::make_shared<Abort>(Abort::None);
    QNetworkReply *raw = reply.get();
    QTimer::singleShot(request.timeout, raw, [raw, abort] {
        if (raw->isFinished())
            return;
        *abort = Abort::TimedOut;
        raw->abort();
    });
    const qint64 limit = m_maximumResponseBytes;
    connect(raw, &QNetworkReply::downloadProgress, raw, [raw, abort, limit](qint64 received, qint64) {
        if (received > limit && *abort == Abort::None) {
            *abort = Abort::TooLarge;
            raw->abort();
        }
    });

    co_await qCoro(raw).waitForFinished();

    using Kind = TransportError::Kind;
    if (*abort == Abort::TimedOut)
        throw TransportError(Kind::TimedOut, timedOutText());
    if (*abort == Abort::TooLarge)
        throw TransportError(Kind::Other, QStringLiteral("The server's answer is too large."));
    // Qt reports 4xx and 5xx as errors too; a status line makes it an answer, unless the
    // connection failed after it (a body cut short must not pass as a complete answer).
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && !isTransportError(raw->error()))
        co_return Response{status.toInt(), raw->readAll()};
    const Kind kind = raw->error() == QNetworkReply::RemoteHostClosedError ? Kind::ConnectionLost : Kind::Other;
    throw TransportError(kind, raw->errorString());
}

QWebSocket *NetworkSession::createWebSocket(QObject *parent) const
{
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, parent);
    socket->setSslConfiguration(m_ssl);
    // The same ceiling as for HTTP bodies: a larger message closes the socket instead.
    socket->setMaxAllowedIncomingMessageSize(quint64(m_maximumResponseBytes));
    socket->setMaxAllowedIncomingFrameSize(quint64(m_maximumResponseBytes));
    return socket;
}

} // namespace ferrow
