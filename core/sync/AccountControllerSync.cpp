// What makes the account controller sync, and how outcomes and the live state are published.
#include "sync/AccountController.h"
#include "sync/AccountControllerBackend.h"

#include "backend/SupabaseAuth.h"
#include "support/Log.h"
#include "sync/AccountError.h"
#include "sync/SyncEngine.h"
#include "sync/SyncScheduler.h"

#include <QPointer>

namespace ferrow {

namespace {

void launch(QCoro::Task<> task)
{
    Q_UNUSED(task); // runs on by itself; sync() and reconnection never throw
}

} // namespace

// Only a ready account syncs, whoever asks. After a sign-out the engine may still be finishing
// a cycle or the detach of the account left, and what it reports then is not this session's
// to show: the user's command, a wake or a change's delayed sync would publish it over
// "signed out" for good.
QCoro::Task<> AccountController::sync()
{
    if (stage() != Stage::ready)
        co_return;
    QPointer self(this);
    const quint64 session = m_session;
    const SyncState state = co_await m_backend->engine->syncNow();
    // The outcome of a session left meanwhile would overwrite what the new one shows.
    if (!self || sessionMoved(session))
        co_return;
    setSyncState(state);
    if (state.kind() == SyncState::Kind::idle)
        setLastSyncedAt(Timestamp::now());
    if (state.kind() == SyncState::Kind::failed && stage() == Stage::ready)
        co_await signOutIfSessionGone(session);
}

// A failed cycle may mean the service has forgotten the session: the account was deleted
// on another device, or its sign-in ended. Then a sync can never succeed again, so the
// device signs out and says why instead of showing the service's token error for good.
QCoro::Task<> AccountController::signOutIfSessionGone(quint64 session)
{
    QPointer auth = m_backend->auth;
    if (m_checkingSession || !auth)
        co_return;
    QPointer self(this);
    m_checkingSession = true;
    SupabaseAuth::SessionCheck check = SupabaseAuth::SessionCheck::unknown;
    try {
        check = co_await auth->checkSession();
    } catch (const std::exception &failure) {
        // sync() never throws, and a check that could not finish must not block the next one.
        qCWarning(log::account).noquote()
            << QStringLiteral("The session check failed: %1").arg(QString::fromUtf8(failure.what()));
    }
    if (!self)
        co_return;
    m_checkingSession = false;
    if (check != SupabaseAuth::SessionCheck::gone || sessionMoved(session))
        co_return;
    qCWarning(log::account) << "The service no longer accepts the session; signing out";
    setErrorMessage(AccountError::sessionGone());
    co_await signOut();
}

// A change waits for a quiet moment, but never longer than the limit: a steady stream of
// copies still syncs about once per limit.
QCoro::Task<> AccountController::syncAfterLocalChange()
{
    if (stage() != Stage::ready)
        co_return;
    Backend &b = *m_backend;
    // Replacing the handle cancels the pending sync; one that already began runs on.
    b.pendingSync = b.scheduler->after(b.timing.debounce, [self = QPointer(this)] {
        if (self)
            self->runDebouncedSync();
    });
    if (!b.syncLimitArmed) {
        b.syncLimitArmed = true;
        b.pendingSyncLimit = b.scheduler->after(b.timing.debounceLimit, [self = QPointer(this)] {
            if (self)
                self->runDebouncedSync();
        });
    }
}

// Whichever of the two delays comes first syncs for every change so far. The handles are
// cancelled, not dropped: one of them is running this very callback.
void AccountController::runDebouncedSync()
{
    Backend &b = *m_backend;
    b.syncLimitArmed = false;
    if (b.pendingSync)
        b.pendingSync->cancel();
    if (b.pendingSyncLimit)
        b.pendingSyncLimit->cancel();
    launch(sync());
}

QCoro::Task<> AccountController::appBecameActive()
{
    if (stage() != Stage::ready)
        co_return;
    QPointer self(this);
    if (QPointer channel = m_backend->realtime) {
        co_await channel->reconnectNow();
        if (!self)
            co_return;
    }
    co_await sync();
}

// Rows a push left dirty go again on the engine's own backoff, as a sync like any other.
void AccountController::syncOnPushRetries()
{
    connect(m_backend->engine, &SyncEngine::retryDue, this, [this] { launch(sync()); });
}

void AccountController::startPeriodicSync()
{
    startLive();
    if (m_backend->syncTimer)
        return;
    m_backend->syncTimer = m_backend->scheduler->every(m_backend->timing.period, [self = QPointer(this)] {
        if (self)
            launch(self->sync());
    });
}

void AccountController::startLive()
{
    Backend &b = *m_backend;
    if (b.realtime || !b.auth || !b.network)
        return;
    auto *channel = new RealtimeChannel(b.config, b.auth, b.network, this);
    channel->setTiming(b.realtimeTiming);
    // Only the current channel reaches the controller: stopLive() cuts these connections,
    // so a late signal of a stopped channel never touches isLive.
    connect(channel, &RealtimeChannel::changed, this, [this] { launch(sync()); });
    connect(channel, &RealtimeChannel::statusChanged, this, [this](bool live) { setLive(live); });
    b.realtime = channel;
    launch(startChannel(channel));
}

QCoro::Task<> AccountController::startChannel(RealtimeChannel *started)
{
    QPointer channel(started);
    if (channel)
        co_await channel->start();
}

void AccountController::stopLive()
{
    QPointer<RealtimeChannel> channel = m_backend->realtime;
    m_backend->realtime = nullptr;
    setLive(false);
    if (!channel)
        return;
    channel->disconnect(this);
    channel->stop();
    channel->deleteLater();
}

} // namespace ferrow
