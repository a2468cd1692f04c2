#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringView>

#include <optional>

// The realtime service's Phoenix channel messages (serialisation "1.0.0", JSON text
// frames): builders for what the channel sends and a classifier for what it receives.
// Pure functions, any thread.
namespace ferrow::RealtimeProtocol {

inline constexpr QStringView itemsTopic = u"realtime:ferrow-items";
inline constexpr QStringView phoenixTopic = u"phoenix";

// What a received text means to the channel. Equality by kind and reason.
struct Inbound {
    enum class Kind { Failed, JoinAcknowledged, Subscribed, Change, Ignored };
    Kind kind = Kind::Ignored;
    QString reason; // only for Failed

    static Inbound failed(QString reason) { return {Kind::Failed, std::move(reason)}; }
    static Inbound of(Kind kind) { return {kind, {}}; }
    friend bool operator==(const Inbound &, const Inbound &) = default;
};

// Compact JSON with keys sorted at every level ("event", "join_ref", "payload", "ref",
// "topic"); "join_ref" only when given. Empty text if the object cannot be written.
QString encode(const QString &topic, const QString &event, const QJsonObject &payload, const QString &ref,
               const std::optional<QString> &joinRef = std::nullopt);

// Subscribes to changes of the user's items, then folders; "ref" and "join_ref" are both `ref`.
QString join(const QString &topic, const QString &userID, const QString &accessToken, const QString &ref);
QString heartbeat(const QString &ref);
QString accessToken(const QString &topic, const QString &token, const QString &ref);

// Never fails: unreadable input is Ignored. `joinRef` is the current join's
// reference, absent before the first join. Reads the whole message: a change message
// carries the whole changed row, so the channel classifies on a worker
// (RealtimeFrameReader), never on the main thread.
Inbound classify(QStringView text, QStringView topic, const std::optional<QString> &joinRef);

} // namespace ferrow::RealtimeProtocol
