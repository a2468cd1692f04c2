/*
 * Wraps one named secret item over a store that is handed in, and turns the store's statuses into
 * results or thrown Failure objects. Writes report whether the value lasts or only lives until
 * logout. Reads fold absence, empty bytes and the cleared marker into no value. Clear falls back
 * to writing that marker when the store refuses the removal.
 */
#include "KeyVault.h"

namespace ferrow {

namespace {

QString describe(const SecretStore::Status &status)
{
    // The store's own text wins; only without it does the numeric code show, so an empty message
    // with code 5 gives "Keyring error: status 5".
    if (!status.message.isEmpty())
        return QStringLiteral("Keyring error: ") + status.message;
    return QStringLiteral("Keyring error: status ") + QString::number(status.code);
}

} // namespace

KeyVault::Failure::Failure(SecretStore::Status status)
    : ferrow::Failure(describe(status))
    , m_status(std::move(status))
{
}

KeyVault::KeyVault(QString service, QString account, std::shared_ptr<SecretStore> store)
    : m_service(std::move(service))
    , m_account(std::move(account))
    , m_store(std::move(store))
{
    Q_ASSERT(m_store);
}

const QByteArray &KeyVault::clearedMarker()
{
    static const QByteArray marker = QByteArrayLiteral("com.kestova.keyvault.cleared");
    return marker;
}

KeyVault::Kept KeyVault::storeRaw(const QByteArray &bytes)
{
    const auto status = m_store->write(m_service, m_account, bytes);
    if (!status.isOk())
        throw Failure(status);
    return status.kind == SecretStore::Status::Kind::KeptUntilLogout ? Kept::untilLogout : Kept::lasting;
}

std::optional<QByteArray> KeyVault::loadRaw()
{
    auto result = m_store->read(m_service, m_account);
    if (const auto *status = std::get_if<SecretStore::Status>(&result)) {
        if (status->kind == SecretStore::Status::Kind::NotFound)
            return std::nullopt;
        throw Failure(*status);
    }
    QByteArray bytes = std::get<QByteArray>(std::move(result));
    if (bytes.isEmpty() || bytes == clearedMarker())
        return std::nullopt;
    return bytes;
}

void KeyVault::clear() noexcept
{
    const auto status = m_store->remove(m_service, m_account);
    // NotFound already means there is nothing to clear, so no marker is written over an item that
    // is absent.
    if (status.isOk() || status.kind == SecretStore::Status::Kind::NotFound)
        return;
    // Fallback when the removal is refused; if this fails too the old value stays readable.
    m_store->write(m_service, m_account, clearedMarker());
}

} // namespace ferrow
