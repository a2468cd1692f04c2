#pragma once

// The account controller's collaborators, shared by its two source files.

#include "backend/RealtimeChannel.h"
#include "backend/SupabaseREST.h"
#include "store/AppDatabase.h"
#include "sync/AccountController.h"
#include "sync/ProfileService.h"
#include "sync/SyncEngine.h"
#include "sync/SyncScheduler.h"

#include <QPointer>

namespace ferrow {

class AccountController::Backend {
public:
    Backend(Services services, AccountController *owner)
        : database(*services.database),
          auth(services.auth),
          network(services.network),
          config(std::move(services.config)),
          vault(std::move(services.vault)),
          timing(services.timing),
          realtimeTiming(services.realtimeTiming),
          scheduler(services.scheduler ? std::move(services.scheduler) : SyncScheduler::qtTimers()),
          rest(config, auth, network),
          profiles(rest),
          engine(new SyncEngine(database, auth, rest, scheduler, owner))
    {
    }

    AppDatabase database;
    QPointer<SupabaseAuth> auth;
    QPointer<NetworkSession> network;
    SupabaseConfig config;
    KeyVault vault;
    Timing timing;
    RealtimeChannel::Timing realtimeTiming;
    std::shared_ptr<SyncScheduler> scheduler;
    SupabaseREST rest;
    ProfileService profiles;
    SyncEngine *engine; // child of the controller
    std::unique_ptr<SyncScheduler::Handle> syncTimer;
    std::unique_ptr<SyncScheduler::Handle> pendingSync;
    // The longest wait of the changes since the last debounced sync; armed by the first of them.
    std::unique_ptr<SyncScheduler::Handle> pendingSyncLimit;
    bool syncLimitArmed = false;
    QPointer<RealtimeChannel> realtime;
};

} // namespace ferrow
