/*
 * Checks the text that join, heartbeat and accessToken build for the realtime channel, and how
 * classify sorts an inbound text frame into an Inbound kind and reason for the items topic and an
 * optional pending join reference. The outbound checks compare whole strings, so member order,
 * spacing and the order of the two postgres_changes entries all count. The table test covers
 * replies to the join, system status, change events, failure events, and malformed, escaped or
 * deeply nested text. The last test shows that a very large record is classified by the members
 * around it, not by its size or content.
 */
#include "backend/RealtimeProtocol.h"

#include <gtest/gtest.h>

using namespace ferrow;
using namespace ferrow::RealtimeProtocol;

// Members are expected in alphabetical order at every level, with the items table ahead of
// folders. The user id fills both filters as user_id=eq.u1, and the last argument "1" appears as
// both join_ref and ref.
TEST(RealtimeProtocol, JoinIsCompactWithSortedKeysAndItemsBeforeFolders)
{
    const QString topic = itemsTopic.toString();
    EXPECT_EQ(join(topic, QStringLiteral("u1"), QStringLiteral("tok"), QStringLiteral("1")),
              QStringLiteral(R"({"event":"phx_join","join_ref":"1","payload":{"access_token":"tok","config":{)"
                             R"("broadcast":{"ack":false,"self":false},"postgres_changes":[)"
                             R"({"event":"*","filter":"user_id=eq.u1","schema":"public","table":"items"},)"
                             R"({"event":"*","filter":"user_id=eq.u1","schema":"public","table":"folders"}],)"
                             R"("presence":{"key":""},"private":false}},"ref":"1","topic":"realtime:ferrow-items"})"));
}

// The heartbeat goes to the fixed "phoenix" topic with an empty payload. The token update goes to
// the items topic. Neither message has a join_ref member.
TEST(RealtimeProtocol, HeartbeatAndTokenUpdateCarryNoJoinRef)
{
    EXPECT_EQ(heartbeat(QStringLiteral("12")),
              QStringLiteral(R"({"event":"heartbeat","payload":{},"ref":"12","topic":"phoenix"})"));
    EXPECT_EQ(accessToken(itemsTopic.toString(), QStringLiteral("t2"), QStringLiteral("13")),
              QStringLiteral(
                  R"({"event":"access_token","payload":{"access_token":"t2"},"ref":"13","topic":"realtime:ferrow-items"})"));
}

TEST(RealtimeProtocol, ClassifiesEveryInboundForm)
{
    using K = Inbound::Kind;
    // Builds one frame from raw JSON fragments, so callers pass event, ref and topic with their
    // own quotes. A null topic leaves out the topic member, and a null ref leaves out ref. For
    // example, on("\"system\"", "{}") yields {"event":"system","payload":{},"topic":<items
    // topic>}.
    const auto on = [](const char *event, const QByteArray &payload, const char *ref = nullptr,
                       const char *topic = "\"realtime:ferrow-items\"") -> QString {
        QString text = QStringLiteral(R"({"event":%1,"payload":%2)").arg(QString::fromLatin1(event), QString::fromLatin1(payload));
        if (topic)
            text += QStringLiteral(R"(,"topic":)") + QString::fromLatin1(topic);
        if (ref)
            text += QStringLiteral(R"(,"ref":)") + QString::fromLatin1(ref);
        return text + u'}';
    };
    // The reference a reply must carry to acknowledge the join. std::nullopt in a row means no
    // join is pending.
    const std::optional<QString> join = QStringLiteral("5");
    struct Case {
        const char *name;
        QString text;
        std::optional<QString> joinRef;
        Inbound expected;
    };
    // A reply acknowledges the join only when its ref is the string "5", or when no join is
    // pending and ref is null; "6", the number 5 or a missing ref are ignored. Error replies fail
    // whatever their ref, with response.reason or a fallback that names the status. The topic must
    // match exactly after unescaping, case included. A payload of 1023 nested arrays inside the
    // frame object is accepted and 1024 is not.
    const Case cases[] = {
        {"reply ok to join", on("\"phx_reply\"", R"({"status":"ok","response":{}})", "\"5\""), join, Inbound::of(K::JoinAcknowledged)},
        {"reply ok to other ref", on("\"phx_reply\"", R"({"status":"ok"})", "\"6\""), join, Inbound::of(K::Ignored)},
        {"reply ok numeric ref", on("\"phx_reply\"", R"({"status":"ok"})", "5"), join, Inbound::of(K::Ignored)},
        {"reply ok no ref, join", on("\"phx_reply\"", R"({"status":"ok"})"), join, Inbound::of(K::Ignored)},
        {"reply ok null ref, no join", on("\"phx_reply\"", R"({"status":"ok"})", "null"), std::nullopt, Inbound::of(K::JoinAcknowledged)},
        {"reply error with reason", on("\"phx_reply\"", R"({"status":"error","response":{"reason":"unauthorized"}})", "\"9\""), join, Inbound::failed(QStringLiteral("unauthorized"))},
        {"reply error no reason", on("\"phx_reply\"", R"({"status":"error"})", "\"5\""), join, Inbound::failed(QStringLiteral("join rejected (error)"))},
        {"reply no status", on("\"phx_reply\"", R"({})", "\"5\""), join, Inbound::failed(QStringLiteral("join rejected (no status)"))},
        {"system subscribed", on("\"system\"", R"({"status":"ok","extension":"postgres_changes"})"), join, Inbound::of(K::Subscribed)},
        {"system other extension", on("\"system\"", R"({"status":"ok","extension":"presence"})"), join, Inbound::of(K::Ignored)},
        {"system error no message", on("\"system\"", R"({"status":"error"})"), join, Inbound::failed(QStringLiteral("realtime system error"))},
        {"system error message", on("\"system\"", R"({"status":"error","message":"boom"})"), join, Inbound::failed(QStringLiteral("boom"))},
        {"system no status", on("\"system\"", R"({})"), join, Inbound::of(K::Ignored)},
        {"change", on("\"postgres_changes\"", R"({"data":{"type":"INSERT"}})"), join, Inbound::of(K::Change)},
        {"change without payload object", on("\"postgres_changes\"", "3"), join, Inbound::of(K::Change)},
        {"change on phoenix", on("\"postgres_changes\"", "{}", nullptr, "\"phoenix\""), join, Inbound::of(K::Ignored)},
        {"change without topic", on("\"postgres_changes\"", "{}", nullptr, nullptr), join, Inbound::of(K::Ignored)},
        {"topic differs in case", on("\"postgres_changes\"", "{}", nullptr, "\"Realtime:ferrow-items\""), join, Inbound::of(K::Ignored)},
        {"phx_error", on("\"phx_error\"", "{}"), join, Inbound::failed(QStringLiteral("phx_error"))},
        {"phx_close", on("\"phx_close\"", "{}"), join, Inbound::failed(QStringLiteral("phx_close"))},
        {"presence_state", on("\"presence_state\"", "{}"), join, Inbound::of(K::Ignored)},
        {"numeric event", on("7", "{}"), join, Inbound::of(K::Ignored)},
        {"change, record left unclosed", on("\"postgres_changes\"", R"({"data":{"record":{"id":"a"})"), join, Inbound::of(K::Ignored)},
        {"change, number out of range", on("\"postgres_changes\"", R"({"n":1e999})"), join, Inbound::of(K::Ignored)},
        {"change, forms the document tolerates", on("\"postgres_changes\"", "{\"n\":[1.,.5],\"s\":\"\\q\x01\"}"), join, Inbound::of(K::Change)},
        {"change, event and topic escaped", on("\"postgres_\\u0063hanges\"", "{}", nullptr, "\"realtime:ferrow\\u002ditems\""), join, Inbound::of(K::Change)},
        {"repeated event, last counts", on("\"system\",\"event\":\"postgres_changes\"", "{}"), join, Inbound::of(K::Change)},
        {"repeated event, last not text", on("\"postgres_changes\",\"event\":7", "{}"), join, Inbound::of(K::Ignored)},
        {"change nested to the document's limit", on("\"postgres_changes\"", QByteArray(1023, '[').append(QByteArray(1023, ']'))), join, Inbound::of(K::Change)},
        {"change nested past it", on("\"postgres_changes\"", QByteArray(1024, '[').append(QByteArray(1024, ']'))), join, Inbound::of(K::Ignored)},
        {"trailing text", on("\"postgres_changes\"", "{}") + QStringLiteral(" x"), join, Inbound::of(K::Ignored)},
        {"not JSON", QStringLiteral("hello"), join, Inbound::of(K::Ignored)},
        {"array", QStringLiteral("[1,2]"), join, Inbound::of(K::Ignored)},
        {"empty", QString(), join, Inbound::of(K::Ignored)},
        // The fuzz fixture of issue 18: a raw lone surrogate ends the event name. Read as the
        // document reads it (U+FFFD), the name is no failure event.
        {"event ending in a lone surrogate", QStringLiteral(R"({"event":"phx_close)") + QChar(0xD800) + QStringLiteral(R"(","topic":"realtime:ferrow-items"})"), join, Inbound::of(K::Ignored)},
    };
    // The trace names the row, so a failure shows which case broke.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Inbound got = classify(c.text, itemsTopic, c.joinRef);
        // The kinds are compared as ints, so a mismatch prints as a plain number.
        EXPECT_EQ(int(got.kind), int(c.expected.kind));
        // The reason must match too, so each failed row checks its exact text.
        EXPECT_EQ(got.reason, c.expected.reason);
    }
}

// A change message carries the whole sealed row; its size and content never change how it
// is read, only what surrounds it does.
TEST(RealtimeProtocol, ChangeWithAHugeRecordIsStillOneChange)
{
    const QString record = QStringLiteral(R"({"ciphertext":"\\x)") + QString(400'000, u'a')
        + QStringLiteral(R"(","escaped":"\"}{\\\u00e9","id":"x"})");
    // The record sits at payload.data.record with a null ref, the way a change arrives.
    const QString message = QStringLiteral(R"({"event":"postgres_changes","payload":{"data":{"record":)") + record
        + QStringLiteral(R"(,"type":"INSERT"}},"ref":null,"topic":"realtime:ferrow-items"})");
    // No join reference is needed, because a change is judged only by its event and topic.
    EXPECT_EQ(classify(message, itemsTopic, std::nullopt), Inbound::of(Inbound::Kind::Change));

    QString otherTopic = message;
    // Only the topic member holds this text, so the change is now on another topic and must be
    // ignored.
    otherTopic.replace(QStringLiteral("realtime:ferrow-items"), QStringLiteral("realtime:other"));
    EXPECT_EQ(classify(otherTopic, itemsTopic, std::nullopt), Inbound::of(Inbound::Kind::Ignored));
    // Dropping the final brace leaves a frame that is not a complete JSON document, so it is
    // ignored even though everything before the cut is valid.
    EXPECT_EQ(classify(QStringView(message).chopped(1), itemsTopic, std::nullopt), Inbound::of(Inbound::Kind::Ignored));
}
