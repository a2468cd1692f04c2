/*
 * Sends one request through the test gates in a fixed order: a scripted failure, then the hold of
 * a closed gate, then the offline switch, and only then recording and forwarding to the real
 * session, whose reply onAnswer may rewrite.
 */
#include "GatedNetwork.h"

namespace ferrow::test {

QCoro::Task<NetworkSession::Response> GatedNetwork::send(Request request)
{
    QPointer self(this);
    if (m_failures > 0 && m_failNext(request)) {
        --m_failures;
        throw TransportError(TransportError::Kind::ConnectionLost, QStringLiteral("The network connection was lost."));
    }
    // The post-decrement counts only matching requests that reach it while the gate is closed:
    // with letThrough 2, the first two pass (2 to 1, 1 to 0) and the third is held.
    if (!m_open && m_match && m_match(request) && m_letThrough-- <= 0) {
        ++m_held;
        Q_EMIT held();
        // Each opened() wakes the request to re-check: it goes on once the gate is open, openFor
        // matches it, or this object is gone.
        do
            co_await qCoro(this, &GatedNetwork::opened);
        while (self && !m_open && !(m_openFor && m_openFor(request)));
    }
    if (!self)
        throw TransportError(TransportError::Kind::Other, QStringLiteral("network gone"));
    if (m_offline) {
        if (m_offlineFailure == TransportError::Kind::TimedOut)
            throw TransportError(m_offlineFailure, timedOutText(), false);
        throw TransportError(m_offlineFailure, QStringLiteral("The network connection was lost."), false);
    }
    if (onSend)
        onSend(request);
    m_sent.append(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.url.path().section(QLatin1Char('/'), -1));
    if (!onAnswer)
        co_return co_await NetworkSession::send(std::move(request));
    // Copied before the move because onAnswer needs the request after the send.
    const Request sent = request;
    Response response = co_await NetworkSession::send(std::move(request));
    if (self && onAnswer)
        onAnswer(sent, response);
    co_return response;
}

} // namespace ferrow::test
