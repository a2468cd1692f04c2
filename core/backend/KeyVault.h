#pragma once

#include "SecretStore.h"
#include "support/Failure.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace ferrow {

// One secret item named by service and account, holding raw bytes. Holds no state
// besides its name and caches nothing: every call goes to the store. Synchronous,
// on the caller's thread. Empty bytes and clearedMarker() both read back as "no value".
// The store is always handed in, so nothing reaches the real keyring by accident.
class KeyVault {
public:
    class Failure : public ferrow::Failure {
    public:
        explicit Failure(SecretStore::Status status);
        const SecretStore::Status &status() const { return m_status; }

    private:
        SecretStore::Status m_status;
    };

    // Where a stored value lives: in a lasting collection, or only until the user logs out.
    enum class Kept { lasting, untilLogout };

    KeyVault(QString service, QString account, std::shared_ptr<SecretStore> store);

    const QString &service() const { return m_service; }
    const QString &account() const { return m_account; }

    // Creates or replaces the item's bytes; throws Failure when the store refuses.
    Kept storeRaw(const QByteArray &bytes);
    // No value when the item is absent, empty or holds the marker; throws Failure when
    // the store refuses the read (a locked keyring is a failure, not "no value").
    std::optional<QByteArray> loadRaw();
    // Removes the value; never throws. When the store refuses the removal the item is
    // overwritten with the marker, so it still reads back as absent.
    void clear() noexcept;

    // The UTF-8 bytes of "com.kestova.keyvault.cleared": stored, it means "no value".
    static const QByteArray &clearedMarker();

private:
    QString m_service;
    QString m_account;
    std::shared_ptr<SecretStore> m_store;
};

} // namespace ferrow
