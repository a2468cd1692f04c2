/*
 * Builds the JSON frames the channel sends and sorts the frames it receives into Inbound kinds.
 * encode wraps every outgoing payload in the same envelope; join, heartbeat and accessToken differ
 * only in their topic, event and payload. classify parses the whole text, ignores anything not on
 * the expected topic, and passes replies and system messages to classifyReply and classifySystem.
 * Their status strings then decide between acknowledgement, subscription, failure and ignoring.
 */
#include "RealtimeProtocol.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace ferrow::RealtimeProtocol {

namespace {

// Only a string counts. A missing, null, numeric or other value gives nullopt, so comparisons
// against an optional treat all of these as absent.
std::optional<QString> stringMember(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// Example: userID "u1" gives the filter "user_id=eq.u1"; the event "*" asks for every kind of
// change to that table.
QJsonObject changesFilter(const QString &table, const QString &userID)
{
    return {
        {QStringLiteral("event"), QStringLiteral("*")},
        {QStringLiteral("filter"), QString(QStringLiteral("user_id=eq.") + userID)},
        {QStringLiteral("schema"), QStringLiteral("public")},
        {QStringLiteral("table"), table},
    };
}

Inbound classifyReply(const QJsonObject &message, const QJsonObject &payload, const std::optional<QString> &joinRef)
{
    const auto status = stringMember(payload, QLatin1StringView("status"));
    // Example: with joinRef "7", an ok reply with ref "7" is the join's acknowledgement, and an ok
    // reply with ref "8" is ignored.
    if (status == u"ok") {
        // A numeric or null "ref" counts as absent; the real server sends null on pushes.
        return stringMember(message, QLatin1StringView("ref")) == joinRef ? Inbound::of(Inbound::Kind::JoinAcknowledged)
                                                                          : Inbound::of(Inbound::Kind::Ignored);
    }
    // Any status other than ok, a missing status included, makes a failure. The server's reason is
    // preferred; otherwise the text reads like "join rejected (error)" or "join rejected (no
    // status)".
    const QJsonObject response = payload.value(QLatin1StringView("response")).toObject();
    if (auto reason = stringMember(response, QLatin1StringView("reason")))
        return Inbound::failed(*reason);
    return Inbound::failed(QStringLiteral("join rejected (") + status.value_or(QStringLiteral("no status")) + u')');
}

Inbound classifySystem(const QJsonObject &payload)
{
    const auto status = stringMember(payload, QLatin1StringView("status"));
    // An error status fails with the server's message, or with a fixed text when there is none.
    if (status == u"error")
        return Inbound::failed(
            stringMember(payload, QLatin1StringView("message")).value_or(QStringLiteral("realtime system error")));
    // Only an ok status for the postgres_changes extension confirms the subscription; every other
    // system message is ignored.
    if (status == u"ok" && stringMember(payload, QLatin1StringView("extension")) == u"postgres_changes")
        return Inbound::of(Inbound::Kind::Subscribed);
    return Inbound::of(Inbound::Kind::Ignored);
}

} // namespace

QString encode(const QString &topic, const QString &event, const QJsonObject &payload, const QString &ref,
               const std::optional<QString> &joinRef)
{
    // QJsonObject keeps its keys sorted, so the compact writer gives the sorted form.
    QJsonObject envelope{
        {QStringLiteral("topic"), topic},
        {QStringLiteral("event"), event},
        {QStringLiteral("payload"), payload},
        {QStringLiteral("ref"), ref},
    };
    if (joinRef)
        envelope.insert(QStringLiteral("join_ref"), *joinRef);
    return QString::fromUtf8(QJsonDocument(envelope).toJson(QJsonDocument::Compact));
}

QString join(const QString &topic, const QString &userID, const QString &accessToken, const QString &ref)
{
    const QJsonObject config{
        {QStringLiteral("broadcast"), QJsonObject{{QStringLiteral("ack"), false}, {QStringLiteral("self"), false}}},
        {QStringLiteral("postgres_changes"),
         QJsonArray{changesFilter(QStringLiteral("items"), userID), changesFilter(QStringLiteral("folders"), userID)}},
        {QStringLiteral("presence"), QJsonObject{{QStringLiteral("key"), QString()}}},
        {QStringLiteral("private"), false},
    };
    const QJsonObject payload{
        {QStringLiteral("access_token"), accessToken},
        {QStringLiteral("config"), config},
    };
    // Passing ref twice gives the join frame both "ref" and "join_ref", and later replies are
    // matched against that reference.
    return encode(topic, QStringLiteral("phx_join"), payload, ref, ref);
}

QString heartbeat(const QString &ref)
{
    // Heartbeats go to the "phoenix" topic without a join_ref. Their replies carry that topic too,
    // so classify ignores them before it reads their status.
    return encode(phoenixTopic.toString(), QStringLiteral("heartbeat"), QJsonObject(), ref);
}

QString accessToken(const QString &topic, const QString &token, const QString &ref)
{
    return encode(topic, QStringLiteral("access_token"), QJsonObject{{QStringLiteral("access_token"), token}}, ref);
}

Inbound classify(QStringView text, QStringView topic, const std::optional<QString> &joinRef)
{
    // Text that does not parse as a JSON object gives an empty object, which has no event and is
    // therefore ignored.
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    const auto event = stringMember(message, QLatin1StringView("event"));
    if (!event || stringMember(message, QLatin1StringView("topic")) != topic)
        return Inbound::of(Inbound::Kind::Ignored);
    if (event == u"postgres_changes")
        return Inbound::of(Inbound::Kind::Change);
    // The event name itself becomes the reason, so these are logged as "phx_error" or "phx_close".
    if (event == u"phx_error" || event == u"phx_close")
        return Inbound::failed(*event);
    const QJsonObject payload = message.value(QLatin1StringView("payload")).toObject();
    if (event == u"phx_reply")
        return classifyReply(message, payload, joinRef);
    if (event == u"system")
        return classifySystem(payload);
    return Inbound::of(Inbound::Kind::Ignored);
}

} // namespace ferrow::RealtimeProtocol
