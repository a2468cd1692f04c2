#pragma once

#include "SecretStore.h"

namespace ferrow {

// Secret Service items (gnome-keyring, KWallet...) through libsecret, binary-safe.
// Items carry the attributes "service" and "account" in the schema
// "com.kestova.ferrow.KeyVault" and live in the default collection; where the desktop has
// none, in the session collection, and the write says it is kept until logout.
// A locked collection is reported as Locked before any call that could raise an
// unlock prompt, so a locked keyring fails fast instead of blocking the caller.
// Calls block on D-Bus; callers are the session owner and the account controller.
class LibsecretStore final : public SecretStore {
public:
    ReadResult read(const QString &service, const QString &account) override;
    Status write(const QString &service, const QString &account, const QByteArray &bytes) override;
    Status remove(const QString &service, const QString &account) override;
};

} // namespace ferrow
