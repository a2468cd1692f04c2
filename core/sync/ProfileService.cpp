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

QCoro::Task<std::optional<QByteArray>> ProfileService::fetchSalt(SupabaseREST rest)
{
    const SupabaseREST::Query query = column(QStringLiteral("kdf_salt"));
    const auto rows = co_await rest.get(profilesTable, query);
    if (rows.isEmpty())
        co_return std::nullopt;
    const QJsonValue salt = rows.first().value(QLatin1String("kdf_salt"));
    if (!salt.isString())
        co_return std::nullopt;
    co_return PostgresBytea::decode(salt.toString());
}

QCoro::Task<QByteArray> ProfileService::ensureSalt(QString userID) const
{
    return ensureSalt(m_rest, std::move(userID));
}

QCoro::Task<QByteArray> ProfileService::ensureSalt(SupabaseREST rest, QString userID)
{
    if (auto salt = co_await fetchSalt(rest))
        co_return *salt;
    SupabaseREST::Row profile;
    profile.insert(QStringLiteral("id"), userID);
    profile.insert(QStringLiteral("kdf_salt"), PostgresBytea::encode(KeyDerivation::makeSalt()));
    QList<SupabaseREST::Row> rows;
    rows.append(profile);
    // Another device may have created the profile a moment ago: its salt stays and wins.
    co_await rest.insertIgnoringDuplicates(profilesTable, rows);
    if (auto salt = co_await fetchSalt(rest))
        co_return *salt;
    throw Failure::missingProfile();
}

// The stored check; nothing when the profile holds none (missing, null or empty).
QCoro::Task<std::optional<QString>> ProfileService::fetchKeyCheck(SupabaseREST rest)
{
    const SupabaseREST::Query query = column(QStringLiteral("key_check"));
    const auto rows = co_await rest.get(profilesTable, query);
    if (rows.isEmpty())
        co_return std::nullopt;
    const QJsonValue check = rows.first().value(QLatin1String("key_check"));
    if (!check.isString() || check.toString().isEmpty())
        co_return std::nullopt;
    co_return check.toString();
}

// Whether the key opens the account's sealed clips: nothing when there is none to try.
// One damaged row must not condemn the right key, so several are tried and one that opens
// decides; only when every one fails is the key wrong.
QCoro::Task<std::optional<bool>> ProfileService::probeOpens(SupabaseREST rest, const MasterKey &key)
{
    SupabaseREST::Query query = column(QStringLiteral("ciphertext"));
    query.insert(QStringLiteral("ciphertext"), QStringLiteral("not.is.null"));
    query.insert(QStringLiteral("limit"), QString::number(probeRows));
    const auto rows = co_await rest.get(QStringLiteral("items"), query);
    bool tried = false;
    for (const SupabaseREST::Row &row : rows) {
        const QJsonValue ciphertext = row.value(QLatin1String("ciphertext"));
        const auto sealed = ciphertext.isString() ? PostgresBytea::decode(ciphertext.toString()) : std::nullopt;
        if (!sealed)
            continue;
        tried = true;
        try {
            ItemCrypto::open(*sealed, key);
            co_return true;
        } catch (const ItemCrypto::Failure &) {
            // Damaged, or sealed under another key: the next row tells.
        }
    }
    if (tried)
        co_return false;
    co_return std::nullopt;
}

QCoro::Task<ProfileService::Verdict> ProfileService::verify(const MasterKey &key, QString userID) const
{
    return verify(m_rest, key.clone(), std::move(userID));
}

QCoro::Task<ProfileService::Verdict> ProfileService::verify(SupabaseREST rest, MasterKey key, QString userID)
{
    if (const auto stored = co_await fetchKeyCheck(rest))
        co_return sameCheck(*stored, ItemCrypto::keyCheck(key)) ? Verdict::accepted : Verdict::wrong;

    // No check yet: the account's sealed clips, if there are any, tell.
    if (const auto opens = co_await probeOpens(rest, key); opens && !*opens)
        co_return Verdict::unopened;
    co_return co_await adopt(std::move(rest), std::move(key), std::move(userID));
}

QCoro::Task<ProfileService::Verdict> ProfileService::adopt(const MasterKey &key, QString userID) const
{
    return adopt(m_rest, key.clone(), std::move(userID));
}

QCoro::Task<ProfileService::Verdict> ProfileService::adopt(SupabaseREST rest, MasterKey key, QString userID)
{
    // Write only where nothing is stored (null or empty), then believe what the profile holds:
    // of two first keys racing, the one written first is the account's key.
    const QString check = ItemCrypto::keyCheck(key);
    SupabaseREST::Row value;
    value.insert(QStringLiteral("key_check"), check);
    const QStringList unsetForms{QStringLiteral("is.null"), QStringLiteral("eq.")};
    for (const QString &unset : unsetForms) {
        SupabaseREST::Query filter;
        filter.insert(QStringLiteral("id"), QStringLiteral("eq.") + userID);
        filter.insert(QStringLiteral("key_check"), unset);
        try {
            co_await rest.patch(profilesTable, filter, value);
        } catch (const ferrow::Failure &) {
            // The read-back below decides.
        }
    }
    const auto stored = co_await fetchKeyCheck(rest);
    if (!stored)
        throw Failure::missingProfile();
    co_return sameCheck(*stored, check) ? Verdict::accepted : Verdict::wrong;
}

} // namespace ferrow
