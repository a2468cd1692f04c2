#pragma once

#include "app/BackendServices.h"
#include "app/FakeAccount.h"

#include "backend/InMemorySecretStore.h"
#include "backend/NetworkSession.h"

#include <QUrl>

namespace ferrow {

// Backend services that reach neither the keyring nor the network: secrets stay in
// memory and the project is a closed loopback port, so a stray request fails at once
// instead of leaving the machine. The account is a scripted fake unless realAccount is
// set. Must outlive the environment built on it.
struct FakeBackendServices {
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    NetworkSession network;
    bool realAccount = false;
    // The fake account of the last environment built on these services.
    FakeAccount *account = nullptr;

    BackendServices backend()
    {
        BackendServices services{SupabaseConfig(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("test-anon-key")),
                                 secrets, &network, {}, {}};
        if (!realAccount) {
            services.makeAccount = [this](AccountController::Services) -> std::unique_ptr<Account> {
                auto fake = std::make_unique<FakeAccount>();
                account = fake.get();
                return fake;
            };
        }
        return services;
    }
};

} // namespace ferrow
