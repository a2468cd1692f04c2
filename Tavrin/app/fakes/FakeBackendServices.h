#pragma once

#include "app/BackendServices.h"

#include "backend/InMemorySecretStore.h"
#include "backend/NetworkSession.h"

#include <QUrl>

namespace ferrow {

// Backend services that reach neither the keyring nor the network: secrets stay in
// memory and the project is a closed loopback port, so a stray request fails at once
// instead of leaving the machine. Must outlive the environment built on it.
struct FakeBackendServices {
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    NetworkSession network;

    BackendServices backend()
    {
        return {SupabaseConfig(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("test-anon-key")), secrets,
                &network, {}};
    }
};

} // namespace ferrow
