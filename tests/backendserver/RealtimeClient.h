/*
 * Test-side websocket client for the backend's realtime endpoint, plus small JSON lookups for the
 * frames it collects. The constructor connects the socket's text signal so every frame lands in
 * `texts`; `open` and the `waitFor…` helpers only make progress while they spin the event loop
 * through QTest::qWaitFor, so frames pile up only during those waits. `sendJoin` sends one join on
 * the realtime:ferrow-items topic subscribing to changes on items and folders. `PrintTo` makes
 * QString values readable in GoogleTest messages.
 */
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QUrl>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <ostream>

// Readable QString values in GoogleTest failure messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace ferrow::test {

// A websocket client on the test thread that keeps every text frame it receives.
class RealtimeClient {
public:
    RealtimeClient()
    {
        // The lambda captures `this`; the connection lives as long as the member socket, which
        // dies with the client.
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString &text) { texts << text; });
    }

    // The spies are created before `open`, so a quick connect or refusal is not missed; returns
    // true only if `connected` fired, and false on refusal or after 5 seconds.
    bool open(quint16 port, const QString &apikey = QStringLiteral("ferrow-local-anon-key"))
    {
        QUrl url(QStringLiteral("ws://127.0.0.1/realtime/v1/websocket?apikey=%1&vsn=1.0.0").arg(apikey));
        url.setPort(port);
        QSignalSpy connected(&socket, &QWebSocket::connected);
        QSignalSpy disconnected(&socket, &QWebSocket::disconnected);
        socket.open(url);
        return QTest::qWaitFor([&] { return !connected.isEmpty() || !disconnected.isEmpty(); }, 5000)
            && !connected.isEmpty();
    }

    void sendJoin(const QString &token, const QString &ref = QStringLiteral("1"))
    {
        // `%1` is the access token and `%2` is used for both join_ref and ref; the filter always
        // names user `u`.
        const QString text = QStringLiteral(
            R"({"event":"phx_join","join_ref":"%2","payload":{"access_token":"%1","config":{"broadcast":{"ack":false,"self":false},)"
            R"("postgres_changes":[{"event":"*","filter":"user_id=eq.u","schema":"public","table":"items"},)"
            R"({"event":"*","filter":"user_id=eq.u","schema":"public","table":"folders"}],"presence":{"key":""},"private":false}},)"
            R"("ref":"%2","topic":"realtime:ferrow-items"})").arg(token, ref);
        socket.sendTextMessage(text);
    }

    // Waits until at least `count` frames arrived; returns them parsed.
    QList<QJsonObject> waitForFrames(qsizetype count, int timeoutMs = 5000)
    {
        // On timeout this records a non-fatal failure and still returns what did arrive, so
        // callers must check the size themselves.
        if (!QTest::qWaitFor([&] { return texts.size() >= count; }, timeoutMs))
            ADD_FAILURE() << "only " << texts.size() << " of " << count << " frames arrived";
        QList<QJsonObject> frames;
        // Every frame received so far is parsed, not just new ones; a text that is not a JSON
        // object becomes an empty object.
        for (const QString &text : texts)
            frames << QJsonDocument::fromJson(text.toUtf8()).object();
        return frames;
    }

    bool waitForDisconnect(int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
    }

    QWebSocket socket;
    QStringList texts;
};

// The value at a path of object keys, e.g. at(frame, {"payload", "response", "reason"}).
inline QJsonValue at(const QJsonObject &frame, const QStringList &keys)
{
    // A missing key gives an undefined value, and `toObject` of that is empty, so a broken path
    // just ends as undefined instead of failing.
    QJsonValue value = frame;
    for (const QString &key : keys)
        value = value.toObject().value(key);
    return value;
}

inline QString eventOf(const QJsonObject &frame)
{
    return frame.value(QLatin1String("event")).toString();
}

inline QString statusOf(const QJsonObject &frame)
{
    return frame.value(QLatin1String("payload")).toObject().value(QLatin1String("status")).toString();
}

} // namespace ferrow::test
