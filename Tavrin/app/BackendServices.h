#pragma once

#include "backend/RealtimeChannel.h"
#include "backend/SupabaseAuth.h"
#include "backend/SupabaseConfig.h"
#include "sync/AccountController.h"

#include <functional>
#include <memory>

namespace ferrow {

class NetworkSession;
class SecretStore;

// The account service the application talks to and what it needs to do so, owned by
// whoever builds the environment (the real project, keyring and network at launch;
// an in-memory store and an unreachable project in tests) and outliving it.
struct BackendServices {
    // Intervals of the backend clients; the defaults are the product's values.
    struct Timings {
        SupabaseAuth::Timing auth;
        RealtimeChannel::Timing realtime;
        AccountController::Timing account;
    };
    // Builds the account from what the environment prepared; none: the account controller.
    using AccountFactory = std::function<std::unique_ptr<Account>(AccountController::Services)>;

    SupabaseConfig config;
    std::shared_ptr<SecretStore> secrets;
    NetworkSession *network = nullptr;
    Timings timings;
    AccountFactory makeAccount;
};

} // namespace ferrow
