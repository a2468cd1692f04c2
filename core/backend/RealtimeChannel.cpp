/*
 * Keeps one websocket subscription alive. connectSocket tears down any old socket and waits for a
 * token, then openSocket builds a new socket stamped with a fresh generation number. The join
 * frame goes out only once the socket opens, and from then on the heartbeat timer drives
 * heartbeatPass, which also pushes a renewed token. Received frames pass through m_frames and come
 * back to handle, which either marks the channel live or schedules a reconnection. Two counters
 * turn away stale work: m_attempt drops connection attempts overtaken by stop() or a newer
 * attempt, and m_socketGeneration drops callbacks, timers and frames of a socket that is no longer
 * current.
 */
#include "RealtimeChannel.h"

#include "RealtimeProtocol.h"
#include "SecretText.h"
#include "support/Log.h"

#include <QUrlQuery>
#include <QWebSocket>

namespace ferrow {

namespace {

// A socket that was closed gets a moment to send its close frame before it goes.
constexpr std::chrono::milliseconds closeGrace{5'000};

QCoro::Task<void> runGuarded(QCoro::Task<void> task)
{
    // Nobody awaits a task started by a timer; QCoro 0.8 would lose its exception.
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        qCWarning(log::realtime, "Realtime step failed: %s", error.what());
    }
}

} // namespace

RealtimeChannel::RealtimeChannel(SupabaseConfig config, SupabaseAuth *auth, NetworkSession *network, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_auth(auth)
    , m_network(network)
    , m_delay(m_timing.backoffStart)
    , m_frames(RealtimeProtocol::itemsTopic.toString(),
               [this](quint64 generation, const RealtimeProtocol::Inbound &inbound) { handle(generation, inbound); })
{
    // All three timers are single-shot. The heartbeat is rearmed only at the end of a successful
    // pass, so a pass that fails or is overtaken ends the rhythm instead of piling up passes.
    m_heartbeat.setSingleShot(true);
    m_connectTimeout.setSingleShot(true);
    m_reconnect.setSingleShot(true);
    connect(&m_heartbeat, &QTimer::timeout, this, [this] { runGuarded(heartbeatPass(m_socketGeneration)); });
    // The generation is read when the timer fires. teardown stops this timer, so it can only fire
    // for the socket it was started for.
    connect(&m_connectTimeout, &QTimer::timeout, this,
            [this] { onSocketFailed(m_socketGeneration, NetworkSession::timedOutText()); });
    connect(&m_reconnect, &QTimer::timeout, this, &RealtimeChannel::connectInBackground);
}

RealtimeChannel::~RealtimeChannel() = default;

void RealtimeChannel::setTiming(const Timing &timing)
{
    m_timing = timing;
    // Resets the back-off so a new backoffStart applies to the next reconnection. A reconnection
    // already pending keeps its old wait.
    m_delay = timing.backoffStart;
}

QUrl RealtimeChannel::socketURL() const
{
    QUrl url = m_config.appending(QStringLiteral("realtime/v1/websocket"));
    // Any scheme other than http becomes wss, so an https base gives wss and an http base gives
    // ws.
    url.setScheme(url.scheme() == u"http" ? QStringLiteral("ws") : QStringLiteral("wss"));
    // The key is percent-encoded by hand, and StrictMode keeps that encoding, so characters such
    // as '+' or '=' in the key reach the server unchanged.
    url.setQuery(QStringLiteral("apikey=") + QString::fromLatin1(QUrl::toPercentEncoding(m_config.anonKey()))
                     + QStringLiteral("&vsn=1.0.0"),
                 QUrl::StrictMode);
    return url;
}

QCoro::Task<void> RealtimeChannel::start()
{
    if (m_shouldRun)
        co_return;
    m_shouldRun = true;
    co_await connectSocket();
}

void RealtimeChannel::stop()
{
    m_shouldRun = false;
    m_reconnect.stop();
    ++m_attempt; // an attempt waiting for its token gives up when it resumes
    teardown();
}

QCoro::Task<void> RealtimeChannel::reconnectNow()
{
    if (!m_shouldRun)
        co_return;
    m_reconnect.stop();
    // connectSocket starts with teardown, so even a live socket is replaced, and the first wait
    // after this call is backoffStart again.
    m_delay = m_timing.backoffStart;
    co_await connectSocket();
}

void RealtimeChannel::connectInBackground()
{
    runGuarded(connectSocket());
}

QCoro::Task<void> RealtimeChannel::connectSocket()
{
    // Tearing down before the await raises the generation at once, so the old socket's late events
    // already count as stale while the token is awaited.
    teardown();
    if (!m_shouldRun || !m_auth)
        co_return;
    // Stamps this attempt. stop() or a newer attempt raises m_attempt, and the checks after the
    // await then find a mismatch.
    const quint64 attempt = ++m_attempt;
    // The channel may be destroyed while the token is awaited; self becomes null then, and members
    // must not be touched.
    QPointer self(this);
    QString token;
    try {
        token = co_await m_auth->validToken();
    } catch (const Failure &error) {
        // Only the latest wanted attempt logs and retries. An overtaken or stopped attempt ends
        // silently.
        if (self && attempt == m_attempt && m_shouldRun) {
            qCCritical(log::realtime, "Realtime could not get a token: %s", qUtf8Printable(error.description()));
            scheduleReconnect();
        }
        co_return;
    }
    // stop(), reconnectNow() or a reconnection may have come in while we waited.
    if (!self || attempt != m_attempt || !m_shouldRun || !m_auth)
        co_return;
    const auto userID = m_auth->userID();
    if (!userID)
        co_return; // idle until reconnectNow() or a new start()
    openSocket(token, *userID);
}

void RealtimeChannel::openSocket(const QString &token, const QString &userID)
{
    if (!m_network)
        return;
    QWebSocket *socket = m_network->createWebSocket(this);
    m_socket = socket;
    // Example: the teardown in connectSocket raised the generation to 4 and this raises it to 5,
    // so every handler below captures 5. The next teardown makes it 6, and socket 5's callbacks
    // then return early.
    const quint64 generation = ++m_socketGeneration;
    connect(socket, &QWebSocket::connected, this, [this, generation] { onSocketOpened(generation); });
    connect(socket, &QWebSocket::textMessageReceived, this, [this, generation](const QString &text) {
        // The generation is checked here on arrival and again in handle, because the classified
        // result comes back later, possibly after a teardown.
        if (generation == m_socketGeneration)
            m_frames.read(generation, text, m_joinRef);
    });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this, generation](const QByteArray &bytes) {
        if (generation == m_socketGeneration)
            m_frames.read(generation, bytes, m_joinRef);
    });
    // A failure waits for the frames before it: a rejection the server sends just before it
    // closes is read as the rejection, not as a drop.
    const auto failed = [this, generation](const QString &reason) {
        m_frames.afterPending([this, generation, reason] { onSocketFailed(generation, reason); });
    };
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [socket, failed](QAbstractSocket::SocketError) { failed(socket->errorString()); });
    // A drop can raise both error and disconnected. The first one to arrive schedules a
    // reconnection, whose teardown raises the generation, so the second is ignored.
    connect(socket, &QWebSocket::disconnected, this, [socket, failed] {
        failed(socket->errorString().isEmpty() ? QStringLiteral("The connection was closed.") : socket->errorString());
    });

    // Kept so that heartbeatPass sends only a changed token, and so that a failure reason can be
    // logged with the token removed.
    m_lastToken = token;
    const QString ref = nextRef();
    // References come from one counter that is never reset, so a reply to an earlier socket's join
    // never matches this join.
    m_joinRef = ref;
    m_pendingJoin = RealtimeProtocol::join(RealtimeProtocol::itemsTopic.toString(), userID, token, ref);
    // The timeout starts before open, so a handshake that never completes ends in onSocketFailed
    // with the timed-out text.
    m_connectTimeout.start(m_timing.connectTimeout);
    socket->open(socketURL());
}

void RealtimeChannel::onSocketOpened(quint64 generation)
{
    if (generation != m_socketGeneration || !m_socket)
        return;
    m_connectTimeout.stop();
    // A websocket drops frames sent before it is open, so the join waits for this moment.
    if (!send(m_pendingJoin)) {
        scheduleReconnect();
        return;
    }
    // The first heartbeat goes out one full interval after the join.
    m_heartbeat.start(m_timing.heartbeat);
}

void RealtimeChannel::onSocketFailed(quint64 generation, const QString &reason)
{
    // A failure that never opened counts as a dropped connection too: logged, retried.
    if (generation != m_socketGeneration || !m_socket || !m_shouldRun)
        return;
    qCWarning(log::realtime, "Realtime connection dropped: %s", qUtf8Printable(reason));
    scheduleReconnect();
}

void RealtimeChannel::handle(quint64 generation, const RealtimeProtocol::Inbound &inbound)
{
    using Kind = RealtimeProtocol::Inbound::Kind;
    // A frame of a socket torn down while it was being read changes nothing.
    if (generation != m_socketGeneration)
        return;
    switch (inbound.kind) {
    case Kind::Subscribed:
        markLive();
        break;
    case Kind::Change:
        // A change before the confirmation counts as the confirmation: one sync, not two.
        if (m_live)
            deliverChanged();
        else
            markLive();
        break;
    case Kind::Failed:
        // The token in use is removed from the server's reason before it reaches the log.
        qCCritical(log::realtime, "Realtime subscription failed: %s",
                   qUtf8Printable(SecretText::withoutSecrets(inbound.reason, {m_lastToken.value_or(QString())})));
        // scheduleReconnect tears the socket down and raises the generation, so frames of this
        // socket still queued behind this one are dropped.
        scheduleReconnect();
        break;
    case Kind::JoinAcknowledged:
    case Kind::Ignored:
        break;
    }
}

void RealtimeChannel::markLive()
{
    // statusChanged fires only on the transition to live. The back-off resets on every
    // confirmation, so the next drop waits backoffStart again.
    if (!m_live) {
        m_live = true;
        deliverStatus(true);
    }
    m_delay = m_timing.backoffStart;
    qCInfo(log::realtime, "Realtime subscribed");
    // Catch up on whatever changed while the channel was down.
    deliverChanged();
}

QCoro::Task<void> RealtimeChannel::heartbeatPass(quint64 generation)
{
    if (generation != m_socketGeneration || !m_socket)
        co_return;
    // The heartbeat goes out before the token check, so a slow token refresh never delays it.
    if (!send(RealtimeProtocol::heartbeat(nextRef()))) {
        scheduleReconnect();
        co_return;
    }
    QPointer self(this);
    std::optional<QString> token;
    try {
        if (m_auth)
            token = co_await m_auth->validToken();
    } catch (const Failure &) {
        // Tried again on the next pass.
    }
    if (!self || generation != m_socketGeneration || !m_socket)
        co_return;
    // Example: when the awaited token equals m_lastToken nothing more is sent; when it differs,
    // one access_token frame carries it under a fresh reference.
    if (token && token != m_lastToken) {
        m_lastToken = token;
        const QString ref = nextRef();
        if (!send(RealtimeProtocol::accessToken(RealtimeProtocol::itemsTopic.toString(), *token, ref))) {
            scheduleReconnect();
            co_return;
        }
    }
    m_heartbeat.start(m_timing.heartbeat);
}

bool RealtimeChannel::send(const QString &text)
{
    // encode returns empty text when it cannot write a frame, so that case also counts as a failed
    // send and leads to a reconnection.
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState || text.isEmpty())
        return false;
    // sendTextMessage returns the number of bytes it took, so anything short of the whole UTF-8
    // length counts as a failure.
    return m_socket->sendTextMessage(text) == text.toUtf8().size();
}

void RealtimeChannel::teardown()
{
    m_heartbeat.stop();
    m_connectTimeout.stop();
    // The generation is raised even when there is no socket, so pending heartbeat passes and
    // queued frames become stale either way.
    ++m_socketGeneration;
    if (QWebSocket *socket = m_socket.data()) {
        m_socket = nullptr;
        // The socket's signals stop reaching the channel, so closing it here cannot trigger
        // onSocketFailed.
        socket->disconnect(this);
        // An open socket is closed with code 1001 and deleted on disconnected or after closeGrace,
        // whichever comes first. A socket that is not open is aborted at once.
        if (socket->state() == QAbstractSocket::ConnectedState) {
            socket->close(QWebSocketProtocol::CloseCodeGoingAway);
            connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            QTimer::singleShot(closeGrace, socket, &QObject::deleteLater);
        } else {
            socket->abort();
            socket->deleteLater();
        }
    }
    if (m_live) {
        m_live = false;
        deliverStatus(false);
    }
}

void RealtimeChannel::scheduleReconnect()
{
    // Only one reconnection waits at a time. Failures that arrive while it is pending change
    // nothing, so they do not double the back-off again.
    if (!m_shouldRun || m_reconnect.isActive())
        return;
    teardown();
    const auto wait = m_delay;
    // With the defaults the waits run 1 s, 2 s, 4 s and so on. After a 32 s wait the next is
    // min(64 s, 60 s) = 60 s, and it stays at 60 s until markLive resets it.
    m_delay = std::min(wait * 2, m_timing.backoffCap);
    m_reconnect.start(wait);
    Q_EMIT reconnectScheduled(wait, QPrivateSignal());
}

QString RealtimeChannel::nextRef()
{
    return QString::number(++m_ref);
}

void RealtimeChannel::deliverChanged()
{
    // Queued, so the owner's slots run on a later turn of the event loop, after the channel's
    // current step has finished.
    QMetaObject::invokeMethod(this, [this] { Q_EMIT changed(QPrivateSignal()); }, Qt::QueuedConnection);
}

void RealtimeChannel::deliverStatus(bool live)
{
    QMetaObject::invokeMethod(this, [this, live] { Q_EMIT statusChanged(live, QPrivateSignal()); }, Qt::QueuedConnection);
}

} // namespace ferrow
