/*
 * Runs BackendServer on a private thread and sends every call into it through m_context as a
 * blocking queued invocation. The caller therefore waits for the result, and an exception thrown
 * on the service thread is carried back and rethrown on the caller's thread. start creates the
 * server on that thread and must come before any realtime or account call. stop deletes the server
 * there and ends the thread.
 */
#include "LocalBackend.h"

#include "BackendServer.h"
#include "RealtimeHub.h"
#include "StatefulBackend.h"

#include "support/Failure.h"

#include <exception>

namespace ferrow::service {

LocalBackend::LocalBackend(BackendOptions options) : m_options(std::move(options))
{
    m_thread.setObjectName(QStringLiteral("ferrow-backend"));
    // m_context gives invokeMethod a receiver that lives on the service thread; that thread must
    // be running before any call is made into it.
    m_context.moveToThread(&m_thread);
}

LocalBackend::~LocalBackend()
{
    stop();
}

quint16 LocalBackend::start()
{
    Q_ASSERT(!m_server);
    m_thread.start();
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        &m_context,
        [this, &error] {
            // Created on the service thread so every socket and timer belongs to it.
            auto server = std::make_unique<BackendServer>(m_options, m_journal);
            try {
                m_port = server->start();
                // Ownership moves to m_server only after start succeeds. On failure the unique_ptr
                // deletes the half-built server, still on the service thread.
                m_server = server.release();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    // The thread is ended before rethrowing, so a later start or the destructor finds it stopped.
    if (error) {
        m_thread.quit();
        m_thread.wait();
        std::rethrow_exception(error);
    }
    return m_port;
}

void LocalBackend::stop()
{
    if (m_server) {
        // The server is deleted on the thread that owns its sockets and timers.
        QMetaObject::invokeMethod(
            &m_context, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_server = nullptr;
    }
    // This is also reached from the destructor when start was never called or failed.
    m_thread.quit();
    m_thread.wait();
}

QUrl LocalBackend::baseUrl() const
{
    QUrl url;
    url.setScheme(m_options.tls ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(m_options.address.toString());
    url.setPort(m_port);
    return url;
}

void LocalBackend::onServiceThread(const std::function<void(BackendServer &)> &work)
{
    Q_ASSERT(m_server);
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        &m_context,
        [this, &work, &error] {
            try {
                work(*m_server);
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error)
        std::rethrow_exception(error);
}

void LocalBackend::sendFrame(const QByteArray &payload, bool binary)
{
    onServiceThread([&](BackendServer &server) { server.realtime().sendToAll(payload, binary); });
}

void LocalBackend::dropWebSockets()
{
    onServiceThread([](BackendServer &server) { server.realtime().dropAll(); });
}

void LocalBackend::closeWebSockets(int closeCode)
{
    onServiceThread([closeCode](BackendServer &server) { server.realtime().closeAll(closeCode); });
}

int LocalBackend::openWebSockets()
{
    int count = 0;
    // count is written on the service thread and read here after the blocking call has returned.
    onServiceThread([&count](BackendServer &server) { count = server.realtime().openSockets(); });
    return count;
}

void LocalBackend::publishChange(const RowChange &change)
{
    onServiceThread([&change](BackendServer &server) { server.publish({change}); });
}

void LocalBackend::confirmEmail(const QString &email)
{
    onServiceThread([&email](BackendServer &server) {
        if (!server.stateful())
            throw Failure(QStringLiteral("The service has no accounts without a database."));
        server.stateful()->confirmEmail(email);
    });
}

} // namespace ferrow::service
