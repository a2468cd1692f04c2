#include "sync/ProfileService.h"

#include "backend/PostgresBytea.h"
#include "sync/ItemCrypto.h"
#include "sync/KeyDerivation.h"
#include "sync/MasterKey.h"

#include <sodium.h>

namespace ferrow {

namespace {

const QString profilesTable = QStringLiteral("profiles");

SupabaseREST::Query column(const QString &name)
{
    SupabaseREST::Query query;
    query.insert(QStringLiteral("select"), name);
    query.insert(QStringLiteral("limit"), QStringLiteral("1"));
    return query;
}

bool sameCheck(const QString &a, const QString &b)
{
    const QByteArray left = a.toUtf8();
    const QByteArray right = b.toUtf8();
    return left.size() == right.size() && sodium_memcmp(left.constData(), right.constData(), size_t(left.size())) == 0;
}

} // namespace

ProfileService::Failure ProfileService::Failure::missingProfile()
{
    return Failure(QStringLiteral("Could not set up encryption for your account. Check your connection and try again."));
}

ProfileService::ProfileService(SupabaseREST rest) : m_rest(std::move(rest)) {}

QCoro::Task<std::optional<QByteArray>> ProfileService::fetchSalt() const
{
    const SupabaseREST::Query query = column(QStringLiteral("kdf_salt"));
    const auto rows = co_await m_rest.get(profilesTable, query);
    if (rows.isEmpty())
        co_return std::nullopt;
    const QJsonValue salt = rows.first().value(QLatin1String("kdf_salt"));
    if (!salt.isString())
        co_return std::nullopt;
    co_return PostgresBytea::decode(salt.toString());
}

QCoro::Task<QByteArray> ProfileService::ensureSalt(QString userID) const
{
    if (auto salt = co_await fetchSalt())
        co_return *salt;
    SupabaseREST::Row profile;
    profile.insert(QStringLiteral("id"), userID);
    profile.insert(QStringLiteral("kdf_salt"), PostgresBytea::encode(KeyDerivation::makeSalt()));
    QList<SupabaseREST::Row> rows;
    rows.append(profile);
    // Another device may have created the profile a moment ago: its salt stays and wins.
    co_await m_rest.insertIgnoringDuplicates(profilesTable, rows);
    if (auto salt = co_await fetchSalt())
        co_return *salt;
    throw Failure::missingProfile();
}

// The stored check; nothing when the profile holds none (missing, null or empty).
QCoro::Task<std::optional<QString>> ProfileService::fetchKeyCheck() const
{
    const SupabaseREST::Query query = column(QStringLiteral("key_check"));
    const auto rows = co_await m_rest.get(profilesTable, query);
    if (rows.isEmpty())
        co_return std::nullopt;
    const QJsonValue check = rows.first().value(QLatin1String("key_check"));
    if (!check.isString() || check.toString().isEmpty())
        co_return std::nullopt;
    co_return check.toString();
}

QCoro::Task<bool> ProfileService::verify(const MasterKey &key, QString userID) const
{
    const QString check = ItemCrypto::keyCheck(key);
    if (const auto stored = co_await fetchKeyCheck())
        co_return sameCheck(*stored, check);

    // No check yet: a sealed clip of the account, if there is one, tells.
    SupabaseREST::Query probeQuery = column(QStringLiteral("ciphertext"));
    probeQuery.insert(QStringLiteral("ciphertext"), QStringLiteral("not.is.null"));
    const auto probe = co_await m_rest.get(QStringLiteral("items"), probeQuery);
    if (!probe.isEmpty()) {
        const QJsonValue ciphertext = probe.first().value(QLatin1String("ciphertext"));
        if (ciphertext.isString()) {
            if (const auto sealed = PostgresBytea::decode(ciphertext.toString())) {
                try {
                    ItemCrypto::open(*sealed, key);
                } catch (const ItemCrypto::Failure &) {
                    co_return false;
                }
            }
        }
    }

    // Write only where nothing is stored (null or empty), then believe what the profile holds:
    // of two first keys racing, the one written first is the account's key.
    SupabaseREST::Row value;
    value.insert(QStringLiteral("key_check"), check);
    const QStringList unsetForms{QStringLiteral("is.null"), QStringLiteral("eq.")};
    for (const QString &unset : unsetForms) {
        SupabaseREST::Query filter;
        filter.insert(QStringLiteral("id"), QStringLiteral("eq.") + userID);
        filter.insert(QStringLiteral("key_check"), unset);
        try {
            co_await m_rest.patch(profilesTable, filter, value);
        } catch (const ferrow::Failure &) {
            // The read-back below decides.
        }
    }
    const auto stored = co_await fetchKeyCheck();
    if (!stored)
        throw Failure::missingProfile();
    co_return sameCheck(*stored, check);
}

} // namespace ferrow
