#pragma once

#include "backend/NetworkSession.h"

#include <QCoroSignal>
#include <QList>
#include <QPointer>

#include <functional>

namespace ferrow::test {

// The network of one test device: records what it sends and can hold back the requests a
// gate matches until the test opens it, to force an interleaving against the real service.
class GatedNetwork final : public NetworkSession {
    Q_OBJECT
public:
    using Match = std::function<bool(const Request &)>;

    // Holds every later request that matches, after letting the first `letThrough` pass,
    // until open().
    void close(Match match, int letThrough = 0)
    {
        m_match = std::move(match);
        m_letThrough = letThrough;
        m_open = false;
        m_openFor = nullptr;
    }
    // The next `times` requests that match fail as a lost connection.
    void failNext(Match match, int times = 1)
    {
        m_failNext = std::move(match);
        m_failures = times;
    }
    void open()
    {
        m_open = true;
        Q_EMIT opened();
    }
    // Lets the held requests that `which` matches go on; the rest stay held until open().
    void openFor(Match which)
    {
        m_openFor = std::move(which);
        Q_EMIT opened();
    }
    int heldCount() const { return m_held; }
    // Called with every request as it goes out.
    std::function<void(const Request &)> onSend;
    // May rewrite the service's answer to a request, as a broken or hostile server would.
    std::function<void(const Request &, Response &)> onAnswer;
    // Offline: every request fails before anything of it is sent, as a lost connection, or
    // as a time-out (of the connect) when told so.
    void setOffline(bool offline, TransportError::Kind failure = TransportError::Kind::ConnectionLost)
    {
        m_offline = offline;
        m_offlineFailure = failure;
    }
    // "GET items", "POST folders", "PATCH profiles"... for every request sent.
    const QStringList &sent() const { return m_sent; }
    void clearSent() { m_sent.clear(); }

    static Match restRequest(const QByteArray &method, const QString &table)
    {
        return [method, table](const Request &r) {
            return r.method == method && r.url.path().endsWith(QStringLiteral("/rest/v1/") + table);
        };
    }

    QCoro::Task<Response> send(Request request) override;

Q_SIGNALS:
    void held();
    void opened();

private:
    Match m_match;
    bool m_open = true;
    Match m_openFor;
    bool m_offline = false;
    TransportError::Kind m_offlineFailure = TransportError::Kind::ConnectionLost;
    int m_letThrough = 0;
    Match m_failNext;
    int m_failures = 0;
    int m_held = 0;
    QStringList m_sent;
};

} // namespace ferrow::test
