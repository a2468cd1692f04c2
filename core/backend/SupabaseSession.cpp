#include "SupabaseSession.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace ferrow {

namespace {

constexpr qint64 defaultLifetimeMs = 3600 * 1000;

// Seconds as a JSON number to whole milliseconds; absurd values count as missing.
std::optional<qint64> secondsToMillis(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double ms = value.toDouble() * 1000.0;
    if (!std::isfinite(ms) || std::abs(ms) > 1e15)
        return std::nullopt;
    // The epsilon keeps a value we wrote ourselves (k / 1000) from losing a millisecond.
    return qint64(std::floor(ms + 1e-3));
}

} // namespace

std::optional<SupabaseSession> SupabaseSession::fromJson(const QJsonObject &object, Timestamp now)
{
    const QJsonValue access = object.value(QLatin1StringView("access_token"));
    const QJsonValue refresh = object.value(QLatin1StringView("refresh_token"));
    const QJsonValue user = object.value(QLatin1StringView("user"));
    const QJsonValue id = user.toObject().value(QLatin1StringView("id"));
    if (!access.isString() || !refresh.isString() || !user.isObject() || !id.isString())
        return std::nullopt;

    // A lifetime counts from arrival on this device's clock, which may differ from the
    // service's by hours; the absolute time is only for a stored session, which has no lifetime.
    Timestamp expiresAt = now + std::chrono::milliseconds(defaultLifetimeMs);
    if (const auto in = secondsToMillis(object.value(QLatin1StringView("expires_in"))))
        expiresAt = now + std::chrono::milliseconds(*in);
    else if (const auto at = secondsToMillis(object.value(QLatin1StringView("expires_at"))))
        expiresAt = Timestamp::fromMSecsSinceEpoch(*at);
    SupabaseSession session{access.toString(), refresh.toString(), expiresAt, id.toString()};
    if (const QJsonValue email = user.toObject().value(QLatin1StringView("email"));
        email.isString() && !email.toString().isEmpty())
        session.email = email.toString();
    return session;
}

std::optional<SupabaseSession> SupabaseSession::decode(const QByteArray &json, Timestamp now)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return fromJson(document.object(), now);
}

QByteArray SupabaseSession::encode() const
{
    QJsonObject user{{QStringLiteral("id"), userID}};
    if (email)
        user.insert(QStringLiteral("email"), *email);
    const QJsonObject object{
        {QStringLiteral("access_token"), accessToken},
        {QStringLiteral("refresh_token"), refreshToken},
        {QStringLiteral("expires_at"), double(expiresAt.toMSecsSinceEpoch()) / 1000.0},
        {QStringLiteral("user"), user},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace ferrow
