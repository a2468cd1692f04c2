#pragma once

#include "NetworkSession.h"
#include "RealtimeFrameReader.h"
#include "SupabaseAuth.h"
#include "SupabaseConfig.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <optional>

class QWebSocket;

namespace ferrow {

// One websocket subscription to changes of the signed-in user's items and folders.
// It fetches nothing: changed() tells the owner to sync, statusChanged() whether the
// subscription is live. Every failure tears the socket down and schedules one
// reconnection after a back-off of 1 s doubling up to 60 s.
//
// A main-thread QObject: timers and socket signals stand in for loops, and each
// handler acts only while its socket is still the current one (a late error of an old
// socket never tears down its successor). stop() wins over a connection attempt that
// is waiting for a token: no socket opened after stop() ever goes live.
// changed() and statusChanged() are delivered on a later turn of the event loop, so
// handlers never run inside the channel's own steps. Received frames are parsed off the
// main thread and acted on in the order they came, and a socket's failure only after the
// frames it delivered before failing.
class RealtimeChannel : public QObject {
    Q_OBJECT
public:
    struct Timing {
        std::chrono::milliseconds heartbeat{25'000};
        std::chrono::milliseconds backoffStart{1'000};
        std::chrono::milliseconds backoffCap{60'000};
        // The websocket handshake; a socket that never opens counts as dropped.
        std::chrono::milliseconds connectTimeout{60'000};
    };

    RealtimeChannel(SupabaseConfig config, SupabaseAuth *auth, NetworkSession *network, QObject *parent = nullptr);
    ~RealtimeChannel() override;

    void setTiming(const Timing &timing);

    // The first call marks the channel wanted and connects; later calls do nothing.
    QCoro::Task<void> start();
    // Unwanted: cancels a pending reconnection and closes the socket (code 1001).
    void stop();
    // While wanted: resets the back-off and connects at once, replacing a live socket.
    QCoro::Task<void> reconnectNow();

    bool isConnected() const { return m_live; }

    // wss for an https base URL (ws for the local server's http), with "apikey" and "vsn".
    QUrl socketURL() const;

Q_SIGNALS:
    void changed(QPrivateSignal);
    void statusChanged(bool live, QPrivateSignal);
    // Each scheduled reconnection with its wait; for the owner's diagnostics and tests.
    void reconnectScheduled(std::chrono::milliseconds wait, QPrivateSignal);

private:
    QCoro::Task<void> connectSocket();
    void connectInBackground();
    void openSocket(const QString &token, const QString &userID);
    void onSocketOpened(quint64 generation);
    void onSocketFailed(quint64 generation, const QString &reason);
    void handle(quint64 generation, const RealtimeProtocol::Inbound &inbound);
    void markLive();
    QCoro::Task<void> heartbeatPass(quint64 generation);
    bool send(const QString &text);
    void teardown();
    void scheduleReconnect();
    QString nextRef();
    void deliverChanged();
    void deliverStatus(bool live);

    SupabaseConfig m_config;
    QPointer<SupabaseAuth> m_auth;
    QPointer<NetworkSession> m_network;
    Timing m_timing;

    QPointer<QWebSocket> m_socket;
    quint64 m_socketGeneration = 0; // raised whenever the current socket changes or goes
    quint64 m_attempt = 0;          // raised by every connection attempt and by stop()
    QString m_pendingJoin;
    QTimer m_heartbeat;
    QTimer m_connectTimeout;
    QTimer m_reconnect; // active: a reconnection is pending
    qint64 m_ref = 0;   // never reset, so references keep growing across reconnections
    std::optional<QString> m_joinRef;
    std::optional<QString> m_lastToken;
    bool m_shouldRun = false;
    std::chrono::milliseconds m_delay;
    bool m_live = false;
    RealtimeFrameReader m_frames; // last: joins its thread before the rest goes
};

} // namespace ferrow
