// What makes the account controller sync, and how outcomes and the live state are published.
#include "sync/AccountController.h"
#include "sync/AccountControllerBackend.h"

#include "backend/SupabaseAuth.h"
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

QCoro::Task<> AccountController::sync()
{
    if (!m_backend)
        co_return;
    QPointer self(this);
    const SyncState state = co_await m_backend->engine->syncNow();
    if (!self)
        co_return;
    setSyncState(state);
    if (state.kind() == SyncState::Kind::idle)
        setLastSyncedAt(Timestamp::now());
}

QCoro::Task<> AccountController::syncAfterLocalChange()
{
    if (!m_backend || m_stage != Stage::ready)
        co_return;
    // Replacing the handle cancels the pending sync; one that already began runs on.
    m_backend->pendingSync = m_backend->scheduler->after(m_backend->timing.debounce, [self = QPointer(this)] {
        if (self)
            launch(self->sync());
    });
}

QCoro::Task<> AccountController::appBecameActive()
{
    if (!m_backend || m_stage != Stage::ready)
        co_return;
    QPointer self(this);
    if (QPointer channel = m_backend->realtime) {
        co_await channel->reconnectNow();
        if (!self)
            co_return;
    }
    co_await sync();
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

QCoro::Task<> AccountController::startChannel(QPointer<RealtimeChannel> channel)
{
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
