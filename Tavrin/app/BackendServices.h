#pragma once

#include "backend/RealtimeChannel.h"
#include "backend/SupabaseAuth.h"
#include "backend/SupabaseConfig.h"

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
    };

    SupabaseConfig config;
    std::shared_ptr<SecretStore> secrets;
    NetworkSession *network = nullptr;
    Timings timings;
};

} // namespace ferrow
