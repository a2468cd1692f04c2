#include "NetworkSession.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include <exception>
#include <list>
#include <memory>
#include <optional>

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

// What one request hands back across threads. The answer is moved out on the caller's
// thread, so no reference to its body stays behind in a future's result store.
struct NetworkSession::Exchange {
    std::optional<NetworkSession::Response> response;
    std::exception_ptr error;
    QPromise<void> done;
};

// The network thread's half: the access manager and the requests in flight.
class NetworkSession::Worker : public QObject {
public:
    void start(Request request, QSslConfiguration ssl, qint64 limit, std::shared_ptr<Exchange> exchange)
    {
        m_open.push_back(exchange);
        auto task = run(this, std::move(request), std::move(ssl), limit, std::move(exchange));
        Q_UNUSED(task);
    }

    // Aborts every request in flight; one that still has no outcome (its reply was never
    // finished) fails, so nobody waits for ever.
    void shutDown()
    {
        const auto replies = m_manager ? m_manager->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly)
                                       : QList<QNetworkReply *>();
        for (QNetworkReply *reply : replies)
            reply->abort();
        // An aborted reply reports its end from this thread's event queue: let the waiting
        // requests see it and end their coroutines before the manager and replies go.
        for (int turn = 0; turn < 100 && !m_open.empty(); ++turn)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        for (const auto &weak : m_open) {
            if (const auto exchange = weak.lock(); exchange && !exchange->done.future().isFinished()) {
                exchange->error = std::make_exception_ptr(
                    TransportError(TransportError::Kind::Other, QStringLiteral("The network session is gone.")));
                exchange->done.finish();
            }
        }
        m_open.clear();
    }

private:
    QNetworkAccessManager &manager()
    {
        if (!m_manager)
            m_manager = new QNetworkAccessManager(this); // on this thread, where it is used
        return *m_manager;
    }

    static QCoro::Task<> run(Worker *self, Request request, QSslConfiguration ssl, qint64 limit,
                             std::shared_ptr<Exchange> exchange)
    {
        try {
            exchange->response = co_await perform(self->manager(), std::move(request), ssl, limit);
        } catch (...) {
            exchange->error = std::current_exception();
        }
        if (!exchange->done.future().isFinished())
            exchange->done.finish();
        std::erase_if(self->m_open, [&](const auto &weak) { return weak.expired() || weak.lock() == exchange; });
    }

    static QCoro::Task<Response> perform(QNetworkAccessManager &manager, Request request, const QSslConfiguration &ssl,
                                         qint64 limit);

    QNetworkAccessManager *m_manager = nullptr;
    std::list<std::weak_ptr<Exchange>> m_open;
};

NetworkSession::NetworkSession(QObject *parent)
    : QObject(parent), m_thread(new QThread), m_worker(new Worker)
{
    // Nothing listens to authenticationRequired, so a 401 comes back as an answer.
    m_thread->setObjectName(QStringLiteral("NetworkSession"));
    m_worker->moveToThread(m_thread);
    m_thread->start();
}

NetworkSession::~NetworkSession()
{
    // The worker and its manager end on their own thread, after the requests in flight
    // were aborted, so every coroutine waiting on one resumes with a transport error.
    Worker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker,
        [worker] {
            worker->shutDown();
            delete worker;
        },
        Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

const QString &NetworkSession::timedOutText()
{
    static const QString text = QStringLiteral("The request timed out.");
    return text;
}

QCoro::Task<NetworkSession::Response> NetworkSession::send(Request request)
{
    auto exchange = std::make_shared<Exchange>();
    exchange->done.start();
    const QFuture<void> done = exchange->done.future();
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, request = std::move(request), ssl = m_ssl, limit = m_maximumResponseBytes,
         exchange]() mutable { worker->start(std::move(request), std::move(ssl), limit, std::move(exchange)); },
        Qt::QueuedConnection);
    co_await done;
    if (exchange->error)
        std::rethrow_exception(exchange->error);
    co_return std::move(*exchange->response);
}

QCoro::Task<NetworkSession::Response> NetworkSession::Worker::perform(QNetworkAccessManager &manager, Request request,
                                                                      const QSslConfiguration &ssl, qint64 limit)
{
    const QNetworkRequest networkRequest = buildRequest(request, ssl);
    const ReplyGuard reply(
        request.body ? manager.sendCustomRequest(networkRequest, request.method, *request.body)
                     : manager.sendCustomRequest(networkRequest, request.method));

    // Shared with the reply's handlers, which may outlive this frame until the
    // reply's deferred deletion.
    enum class Abort { None, TimedOut, TooLarge };
    const auto abort = std::make_shared<Abort>(Abort::None);
    const auto sent = std::make_shared<bool>(false);
    QNetworkReply *raw = reply.get();
    connect(raw, &QNetworkReply::requestSent, raw, [sent] { *sent = true; });
    QTimer::singleShot(request.timeout, raw, [raw, abort] {
        if (raw->isFinished())
            return;
        *abort = Abort::TimedOut;
        raw->abort();
    });
    connect(raw, &QNetworkReply::downloadProgress, raw, [raw, abort, limit](qint64 received, qint64) {
        if (received > limit && *abort == Abort::None) {
            *abort = Abort::TooLarge;
            raw->abort();
        }
    });

    co_await qCoro(raw).waitForFinished();

    using Kind = TransportError::Kind;
    if (*abort == Abort::TimedOut)
        throw TransportError(Kind::TimedOut, timedOutText(), *sent);
    if (*abort == Abort::TooLarge)
        throw TransportError(Kind::Other, QStringLiteral("The server's answer is too large."));
    // Qt reports 4xx and 5xx as errors too; a status line makes it an answer, unless the
    // connection failed after it (a body cut short must not pass as a complete answer).
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && !isTransportError(raw->error()))
        co_return Response{status.toInt(), raw->readAll()};
    const Kind kind = raw->error() == QNetworkReply::RemoteHostClosedError ? Kind::ConnectionLost : Kind::Other;
    throw TransportError(kind, raw->errorString(), *sent);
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
