/*
 * Keeps items in a hash keyed by the (service, account) pair and answers the store interface from
 * it. Every call bumps its counter before anything else, so a refused call still counts, and a set
 * failure is returned before the hash is read or changed.
 */
#include "InMemorySecretStore.h"

namespace ferrow {

SecretStore::ReadResult InMemorySecretStore::read(const QString &service, const QString &account)
{
    ++m_calls.reads;
    if (!m_readFailure.isOk())
        return m_readFailure;
    const auto it = m_items.constFind({service, account});
    if (it == m_items.constEnd())
        return Status{Status::Kind::NotFound, 0, QStringLiteral("No such item")};
    return *it;
}

SecretStore::Status InMemorySecretStore::write(const QString &service, const QString &account, const QByteArray &bytes)
{
    ++m_calls.writes;
    if (!m_writeFailure.isOk())
        return m_writeFailure;
    m_items.insert({service, account}, bytes);
    if (m_untilLogout)
        return Status{Status::Kind::KeptUntilLogout, 0, QString()};
    return Status::ok();
}

SecretStore::Status InMemorySecretStore::remove(const QString &service, const QString &account)
{
    ++m_calls.removes;
    if (!m_removeFailure.isOk())
        return m_removeFailure;
    // QHash::remove gives the number of entries removed; zero means no such pair, which is
    // reported as NotFound, as read does.
    if (!m_items.remove({service, account}))
        return Status{Status::Kind::NotFound, 0, QStringLiteral("No such item")};
    return Status::ok();
}

std::optional<QByteArray> InMemorySecretStore::item(const QString &service, const QString &account) const
{
    const auto it = m_items.constFind({service, account});
    if (it == m_items.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace ferrow
