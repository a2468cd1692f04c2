/*
 * Checks the realtime websocket side of LocalBackend through RealtimeClient. The tests cover the
 * join reply and the subscription confirmation, heartbeat answers, refused upgrades, and scripted
 * join refusals and silent subscriptions. They also cover changes and raw frames injected from the
 * backend, dropping sockets, and the frames and close codes the backend records. RealtimeBehaviour
 * is set on the backend before the client that should see it opens or joins. Frames only arrive
 * while a client helper spins the event loop, so each test waits for a frame count before it
 * inspects anything.
 */
#include "RealtimeClient.h"

#include "LocalBackend.h"

#include <gtest/gtest.h>

using namespace ferrow::service;
using ferrow::test::at;
using ferrow::test::eventOf;
using ferrow::test::RealtimeClient;
using ferrow::test::statusOf;

namespace {

class ScriptedRealtimeTest : public ::testing::Test {
protected:
    void SetUp() override { port = backend.start(); }
    LocalBackend backend;
    quint16 port = 0;
};

TEST_F(ScriptedRealtimeTest, JoinIsAcknowledgedThenSubscriptionConfirmedAndHeartbeatsAnswered)
{
    RealtimeClient client;
    ASSERT_TRUE(client.open(port));
    // The join uses ref 7 and the heartbeat ref 8, so each reply can be matched to its request by
    // ref.
    client.sendJoin(QStringLiteral("token"), QStringLiteral("7"));
    client.socket.sendTextMessage(QStringLiteral(R"({"event":"heartbeat","payload":{},"ref":"8","topic":"phoenix"})"));

    // Three frames are expected: the join reply, the system confirmation and the heartbeat reply.
    const auto frames = client.waitForFrames(3);
    ASSERT_EQ(frames.size(), 3);
    EXPECT_EQ(eventOf(frames[0]), QStringLiteral("phx_reply"));
    EXPECT_EQ(statusOf(frames[0]), QStringLiteral("ok"));
    EXPECT_EQ(frames[0].value(QLatin1String("ref")).toString(), QStringLiteral("7"));
    // The reply lists both postgres_changes subscriptions from the join, with items first.
    const auto subscriptions = at(frames[0], {"payload", "response", "postgres_changes"}).toArray();
    ASSERT_EQ(subscriptions.size(), 2);
    EXPECT_EQ(subscriptions[0].toObject().value(QLatin1String("table")).toString(), QStringLiteral("items"));

    // The confirmation and the heartbeat reply may come in either order.
    const QJsonObject system = frames[1]["event"] == QLatin1String("system") ? frames[1] : frames[2];
    const QJsonObject heartbeat = frames[1]["event"] == QLatin1String("system") ? frames[2] : frames[1];
    EXPECT_EQ(eventOf(system), QStringLiteral("system"));
    EXPECT_EQ(at(system, {"payload", "extension"}).toString(), QStringLiteral("postgres_changes"));
    // The system confirmation carries a null ref, unlike the replies.
    EXPECT_TRUE(system.value(QLatin1String("ref")).isNull());
    EXPECT_EQ(at(heartbeat, {"topic"}).toString(), QStringLiteral("phoenix"));
    EXPECT_EQ(at(heartbeat, {"ref"}).toString(), QStringLiteral("8"));
}

TEST_F(ScriptedRealtimeTest, UpgradeIsRefusedWithoutTheAnonKeyOrWhenScriptedTo)
{
    RealtimeClient wrongKey;
    // A wrong anon key in the URL makes the upgrade fail, so `open` returns false.
    EXPECT_FALSE(wrongKey.open(port, QStringLiteral("nope")));

    RealtimeBehaviour refuse;
    refuse.refuseUpgrade = true;
    backend.setRealtimeBehaviour(refuse);
    RealtimeClient refused;
    EXPECT_FALSE(refused.open(port));
    // Neither refused upgrade is recorded as a socket event.
    EXPECT_EQ(backend.socketEvents().size(), 0);
}

TEST_F(ScriptedRealtimeTest, RefusedJoinAndNeverConfirmedSubscription)
{
    RealtimeBehaviour refuse;
    // A refusal reason turns the join reply into status "error", carrying that reason in
    // payload.response.reason.
    refuse.refuseJoinReason = QStringLiteral("Too many channels");
    backend.setRealtimeBehaviour(refuse);
    RealtimeClient refused;
    ASSERT_TRUE(refused.open(port));
    refused.sendJoin(QStringLiteral("token"));
    auto frames = refused.waitForFrames(1);
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(statusOf(frames[0]), QStringLiteral("error"));
    EXPECT_EQ(at(frames[0], {"payload", "response", "reason"}).toString(), QStringLiteral("Too many channels"));

    RealtimeBehaviour silent;
    // With confirmation switched off, the heartbeat reply comes straight after the join reply.
    silent.confirmSubscription = false;
    backend.setRealtimeBehaviour(silent);
    RealtimeClient unconfirmed;
    ASSERT_TRUE(unconfirmed.open(port));
    unconfirmed.sendJoin(QStringLiteral("token"));
    unconfirmed.socket.sendTextMessage(QStringLiteral(R"({"event":"heartbeat","payload":{},"ref":"2","topic":"phoenix"})"));
    frames = unconfirmed.waitForFrames(2);
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(eventOf(frames[0]), QStringLiteral("phx_reply"));
    EXPECT_EQ(at(frames[1], {"topic"}).toString(), QStringLiteral("phoenix")); // no "system" in between
}

TEST_F(ScriptedRealtimeTest, InjectedFramesChangesAndDropsReachJoinedSockets)
{
    RealtimeClient client;
    ASSERT_TRUE(client.open(port));
    client.sendJoin(QStringLiteral("token"));
    // Waits for the join reply and the confirmation, so the injected frames arrive as frames 2 and
    // 3.
    client.waitForFrames(2);

    backend.publishChange({QString(), QStringLiteral("items"), QStringLiteral("INSERT"), R"({"id":"a"})", "{}"});
    // The raw text is not JSON and parses to an empty object, so it is checked through `texts`
    // rather than through `frames`.
    backend.sendFrame("not json");
    auto frames = client.waitForFrames(4);
    ASSERT_EQ(frames.size(), 4);
    EXPECT_EQ(eventOf(frames[2]), QStringLiteral("postgres_changes"));
    EXPECT_EQ(at(frames[2], {"payload", "data", "record", "id"}).toString(), QStringLiteral("a"));
    EXPECT_EQ(client.texts[3], QStringLiteral("not json"));

    EXPECT_EQ(backend.openWebSockets(), 1);
    // The client sees the disconnect, and the backend's open-socket count falls to 0 only later,
    // hence the wait.
    backend.dropWebSockets();
    EXPECT_TRUE(client.waitForDisconnect());
    EXPECT_TRUE(QTest::qWaitFor([&] { return backend.openWebSockets() == 0; }, 5000));
}

TEST_F(ScriptedRealtimeTest, RecordsTheClientsFramesAndCloseCode)
{
    RealtimeClient client;
    ASSERT_TRUE(client.open(port));
    client.sendJoin(QStringLiteral("token"));
    client.waitForFrames(2);
    // Close code 1001 (going away); the wait is for the backend to record a second socket event.
    client.socket.close(QWebSocketProtocol::CloseCodeGoingAway);
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.socketEvents().size() == 2; }, 5000));

    const auto events = backend.socketEvents();
    EXPECT_EQ(events[1].kind, SocketEvent::Kind::Closed);
    EXPECT_EQ(events[1].closeCode, 1001);
    const auto frames = backend.frames();
    ASSERT_FALSE(frames.isEmpty());
    // The first recorded frame is the client's join, marked as received by the backend.
    EXPECT_EQ(frames.first().direction, RecordedFrame::Direction::Received);
    EXPECT_TRUE(frames.first().payload.startsWith(R"({"event":"phx_join")"));
}

} // namespace
