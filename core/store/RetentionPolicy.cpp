/*
 * Converts a RetentionPolicy to and from the one-key JSON the settings store keeps, and hashes it.
 * toJson names the kind as the key, with the count nested for itemCount and days; fromJson accepts
 * exactly one known kind and checks the count through decodeCount.
 */
#include "RetentionPolicy.h"

#include <QHashFunctions>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>

namespace ferrow {
namespace {

constexpr auto countKey = "_0";

// Any value other than itemCount or days falls through to "unlimited" after the switch.
QString caseName(RetentionPolicy::Kind kind)
{
    switch (kind) {
    case RetentionPolicy::Kind::itemCount:
        return QStringLiteral("itemCount");
    case RetentionPolicy::Kind::days:
        return QStringLiteral("days");
    case RetentionPolicy::Kind::unlimited:
        break;
    }
    return QStringLiteral("unlimited");
}

// JSON numbers arrive as doubles; only whole values a double holds exactly are integers.
qint64 decodeCount(const QJsonValue &payload)
{
    constexpr double exactLimit = 9007199254740992.0; // 2^53
    const QJsonValue value = payload.toObject().value(QLatin1String(countKey));
    const double number = value.toDouble();
    // A non-object payload or a missing key reads as not a double and is refused; 7.0 gives 7, and
    // 7.5 fails.
    if (!payload.isObject() || !value.isDouble() || std::trunc(number) != number
        || std::fabs(number) > exactLimit)
        throw RetentionPolicy::Failure(QStringLiteral("The retention setting has no whole number of items or days."));
    return static_cast<qint64>(number);
}

} // namespace

QByteArray RetentionPolicy::toJson() const
{
    QJsonObject payload;
    if (m_kind != Kind::unlimited)
        payload.insert(QLatin1String(countKey), static_cast<double>(m_count));
    const QJsonObject root{{caseName(m_kind), payload}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

RetentionPolicy RetentionPolicy::fromJson(QByteArrayView json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw Failure(QStringLiteral("The retention setting is not a JSON object."));

    const QJsonObject root = document.object();
    int found = 0;
    Kind kind = Kind::unlimited;
    // Only the three kind names are counted, so an unrelated extra key is ignored, while a
    // document with both "days" and "itemCount" gives found = 2 and is refused.
    for (Kind candidate : {Kind::itemCount, Kind::days, Kind::unlimited}) {
        if (root.contains(caseName(candidate))) {
            ++found;
            kind = candidate;
        }
    }
    if (found != 1)
        throw Failure(QStringLiteral("Invalid number of keys found, expected one."));

    const QJsonValue payload = root.value(caseName(kind));
    if (kind == Kind::unlimited) {
        // The unlimited payload is only checked to be an object; its contents are ignored.
        if (!payload.isObject())
            throw Failure(QStringLiteral("The retention setting is malformed."));
        return unlimited();
    }
    return RetentionPolicy(kind, decodeCount(payload));
}

size_t qHash(const RetentionPolicy &policy, size_t seed) noexcept
{
    // Hashes both fields that operator== compares, so equal policies hash alike.
    return qHashMulti(seed, static_cast<int>(policy.kind()), policy.count());
}

} // namespace ferrow
