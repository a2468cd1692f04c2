#include "BackendClientFixture.h"

#include "backend/RealtimeChannel.h"
#include "backend/RealtimeProtocol.h"

#include <QTest>

using namespace ferrow;
using namespace ferrow::test;
using namespace std::chrono_literals;
using service::RealtimeBehaviour;
using service::RecordedFrame;
using service::ScriptedAnswer;
using service::SocketEvent;

namespace {

const QByteArray subscribedFrame =
    R"({"event":"system","payload":{"channel":"ferrow-items","extension":"postgres_changes","message":"Subscribed to PostgreSQL","status":"ok"},"ref":null,"topic":"realtime:ferrow-items"})";
const QByteArray changeFrame =
    R"({"event":"postgres_changes","payload":{"data":{"type":"INSERT","table":"items"}},"ref":null,"topic":"realtime:ferrow-items"})";
const QByteArray errorFrame = R"({"event":"phx_error","payload":{},"ref":null,"topic":"realtime:ferrow-items"})";

class RealtimeChannelTest : public BackendClientFixture {
protected:
    void SetUp() override
    {
        BackendClientFixture::SetUp();
        storeSession(1h);
        makeChannel(*config);
    }

    void makeChannel(const SupabaseConfig &target)
    {
        channel = std::make_unique<RealtimeChannel>(target, auth.get(), &network);
        channel->setTiming({timing});
        QObject::connect(channel.get(), &RealtimeChannel::changed, [this] { ++changes; });
        QObject::connect(channel.get(), &RealtimeChannel::statusChanged, [this](bool live) { statuses.append(live); });
        QObject::connect(channel.get(), &RealtimeChannel::reconnectScheduled,
                         [this](std::chrono::milliseconds wait) { waits.append(wait); });
    }

    // Frames the service received, as parsed objects, in order.
    QList<QJsonObject> receivedFrames() const
    {
        QList<QJsonObject> frames;
        for (const auto &frame : backend.frames())
            if (frame.direction == RecordedFrame::Direction::Received)
                frames.append(jsonOf(frame.payload));
        return frames;
    }

    int countReceived(const QString &event) const
    {
        int count = 0;
        for (const auto &frame : receivedFrames())
            count += frame.value(QStringLiteral("event")).toString() == event;
        return count;
    }

    int countSent(const QString &event) const
    {
        int count = 0;
        for (const auto &frame : backend.frames())
            count += frame.direction == RecordedFrame::Direction::Sent
                && jsonOf(frame.payload).value(QStringLiteral("event")).toString() == event;
        return count;
    }

    // Heartbeats the service received after the first frame of the given event.
    int heartbeatsAfterFirst(const QString &event) const
    {
        int count = 0;
        bool seen = false;
        for (const auto &frame : receivedFrames()) {
            const QString kind = frame.value(QStringLiteral("event")).toString();
            count += seen && kind == u"heartbeat";
            seen = seen || kind == event;
        }
        return count;
    }

    QList<SocketEvent> socketEvents(SocketEvent::Kind kind) const
    {
        QList<SocketEvent> events;
        for (const auto &event : backend.socketEvents())
            if (event.kind == kind)
                events.append(event);
        return events;
    }

    // Processes events until the condition holds; false after the deadline.
    static bool waitFor(const std::function<bool()> &condition, int ms = 5000)
    {
        return QTest::qWaitFor(condition, ms);
    }

    void startLive()
    {
        awaitTask(channel->start());
        ASSERT_TRUE(waitFor([this] { return changes == 1; }));
        ASSERT_EQ(statuses, QList<bool>{true});
    }

    // Heartbeats are slow unless a test shortens them; back-off runs in milliseconds.
    RealtimeChannel::Timing timing{25s, 1ms, 60ms, 5s};
    std::unique_ptr<RealtimeChannel> channel;
    int changes = 0;
    QList<bool> statuses;
    QList<std::chrono::milliseconds> waits;
};

} // namespace

TEST_F(RealtimeChannelTest, JoinsWithTheTokenAndGoesLiveOnceOnConfirmation)
{
    EXPECT_EQ(channel->socketURL().query(), QStringLiteral("apikey=ferrow-local-anon-key&vsn=1.0.0"));
    auto first = channel->start();
    auto second = channel->start();
    awaitTask(std::move(first));
    awaitTask(std::move(second));
    ASSERT_TRUE(waitFor([this] { return changes == 1; }));
    EXPECT_TRUE(channel->isConnected());
    EXPECT_EQ(statuses, QList<bool>{true});
    EXPECT_EQ(socketEvents(SocketEvent::Kind::Opened).size(), 1);

    const auto frames = receivedFrames();
    ASSERT_FALSE(frames.isEmpty());
    EXPECT_EQ(QJsonDocument(frames.first()).toJson(QJsonDocument::Compact),
              RealtimeProtocol::join(RealtimeProtocol::itemsTopic.toString(), QStringLiteral("user-1"),
                                     QStringLiteral("stored-access"), QStringLiteral("1"))
                  .toUtf8());

    // A repeated confirmation syncs again but reports no new status; so does each change,
    // also when it arrives as a binary frame.
    backend.sendFrame(subscribedFrame);
    backend.sendFrame(changeFrame);
    backend.sendFrame(changeFrame, true);
    ASSERT_TRUE(waitFor([this] { return changes == 4; }));
    EXPECT_EQ(statuses, QList<bool>{true});
}

TEST_F(RealtimeChannelTest, ChangeBeforeConfirmationCountsAsTheConfirmation)
{
    RealtimeBehaviour unconfirmed;
    unconfirmed.confirmSubscription = false;
    backend.setRealtimeBehaviour(unconfirmed);
    awaitTask(channel->start());
    ASSERT_TRUE(waitFor([this] { return countSent(QStringLiteral("phx_reply")) == 1; }));

    // The join's acknowledgement, a change, then an error that ends the socket: the socket
    // delivers in order and the channel reports in order, so the status "not live" that the
    // error causes comes after every sync the other two caused. Had the acknowledgement gone
    // live, the change would be the second sync.
    backend.sendFrame(changeFrame);
    backend.sendFrame(errorFrame);
    ASSERT_TRUE(waitFor([this] { return statuses.size() == 2; }));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(statuses, (QList<bool>{true, false}));
}

TEST_F(RealtimeChannelTest, UnreachableServerBacksOffDoublingUpToTheCap)
{
    makeChannel(refusingConfig());
    awaitTask(channel->start());
    ASSERT_TRUE(waitFor([this] { return waits.size() >= 9; }));
    channel->stop();
    const QList<std::chrono::milliseconds> expected{1ms, 2ms, 4ms, 8ms, 16ms, 32ms, 60ms, 60ms, 60ms};
    EXPECT_EQ(waits.mid(0, 9), expected);
    EXPECT_TRUE(statuses.isEmpty()) << "a channel that never went live reports no status";
}

TEST_F(RealtimeChannelTest, RejectedJoinIsRetriedAndGoingLiveResetsTheBackOff)
{
    RealtimeBehaviour refuse;
    refuse.refuseJoinReason = QStringLiteral("Too many channels");
    backend.setRealtimeBehaviour(refuse);
    awaitTask(channel->start());
    ASSERT_TRUE(waitFor([this] { return waits.size() >= 3; }));
    EXPECT_EQ(waits.mid(0, 3), (QList<std::chrono::milliseconds>{1ms, 2ms, 4ms}));

    backend.setRealtimeBehaviour({});
    ASSERT_TRUE(waitFor([this] { return channel->isConnected(); }));
    waits.clear();
    backend.dropWebSockets();
    ASSERT_TRUE(waitFor([this] { return !waits.isEmpty(); }));
    EXPECT_EQ(waits.first(), 1ms);
}

TEST_F(RealtimeChannelTest, DroppedSocketSchedulesOneReconnectionAndComesBack)
{
    startLive();
    backend.dropWebSockets();
    ASSERT_TRUE(waitFor([this] { return statuses.size() == 3; }));
    EXPECT_EQ(statuses, (QList<bool>{true, false, true}));
    EXPECT_EQ(waits, QList<std::chrono::milliseconds>{1ms});
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(socketEvents(SocketEvent::Kind::Opened).size(), 2);
}

TEST_F(RealtimeChannelTest, StopClosesWithGoingAwayAndNothingWakesLater)
{
    startLive();
    channel->stop();
    // The service sees the close and the channel reports it on a later loop turn: either may
    // come first.
    ASSERT_TRUE(waitFor([this] { return !socketEvents(SocketEvent::Kind::Closed).isEmpty() && statuses.size() == 2; }));
    EXPECT_EQ(socketEvents(SocketEvent::Kind::Closed).first().closeCode, 1001);
    EXPECT_EQ(statuses, (QList<bool>{true, false}));
    EXPECT_FALSE(channel->isConnected());

    // Starting again is the later event: a reconnection left pending by the stop (1 ms) or a
    // late error of the old socket would show before this start has been through the token,
    // the handshake, the join and a change.
    awaitTask(channel->start());
    ASSERT_TRUE(waitFor([this] { return changes == 2; }));
    backend.sendFrame(changeFrame);
    ASSERT_TRUE(waitFor([this] { return changes == 3; }));
    EXPECT_EQ(statuses, (QList<bool>{true, false, true}));
    EXPECT_TRUE(waits.isEmpty());
    EXPECT_EQ(socketEvents(SocketEvent::Kind::Opened).size(), 2);
}

TEST_F(RealtimeChannelTest, ReconnectNowReplacesALiveSocketAndDoesNothingWhenUnwanted)
{
    awaitTask(channel->reconnectNow());
    EXPECT_EQ(socketEvents(SocketEvent::Kind::Opened).size(), 0);

    startLive();
    awaitTask(channel->reconnectNow());
    ASSERT_TRUE(waitFor([this] { return statuses.size() == 3; }));
    EXPECT_EQ(statuses, (QList<bool>{true, false, true}));
    ASSERT_TRUE(waitFor([this] { return !socketEvents(SocketEvent::Kind::Closed).isEmpty(); }));
    EXPECT_EQ(socketEvents(SocketEvent::Kind::Closed).first().closeCode, 1001);
    const auto joins = receivedFrames();
    EXPECT_EQ(joins.last().value(QStringLiteral("ref")).toString(), QStringLiteral("2")) << "refs keep growing";

    channel->stop();
    awaitTask(channel->reconnectNow());
    // A socket the unwanted reconnection opened would reach the service before the next start's.
    awaitTask(channel->start());
    ASSERT_TRUE(waitFor([this] { return statuses.size() == 5; }));
    EXPECT_EQ(socketEvents(SocketEvent::Kind::Opened).size(), 3);
}

TEST_F(RealtimeChannelTest, StopWhileWaitingForATokenOpensNoSocket)
{
    storeSession(10s); // due: connecting must refresh first
    auth = std::make_unique<SupabaseAuth>(*config, &network, vault());
    auth->setClock([this] { return clock; });
    makeChannel(*config);
    auto answer = ScriptedAnswer::json(200, sessionAnswer(QStringLiteral("fresh")));
    answer.delay = 100ms;
    backend.script("POST", "/auth/v1/token", answer);

    auto starting = channel->start();
    channel->stop();
    awaitTask(std::move(starting));
    ASSERT_TRUE(waitFor([this] { return storedSession()->accessToken == QStringLiteral("fresh"); }));
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_EQ(changes, 0);

    // A socket opened for the stopped start would reach the service before this one.
    awaitTask(channel->start());
    ASSERT_TRUE(waitFor([this] { return changes == 1; }));
    EXPECT_EQ(socketEvents(SocketEvent::Kind::Opened).size(), 1);
    EXPECT_EQ(statuses, QList<bool>{true});
}

TEST_F(RealtimeChannelTest, HeartbeatsCarryARefreshedTokenOnce)
{
    timing.heartbeat = 20ms;
    makeChannel(*config);
    // The rotated session outlives the clock's jump below, so exactly one refresh happens.
    backend.script("POST", "/auth/v1/token",
                   ScriptedAnswer::json(200, sessionAnswer(QStringLiteral("rotated"), QStringLiteral("r2"), 3h)));
    startLive();
    ASSERT_TRUE(waitFor([this] { return countReceived(QStringLiteral("heartbeat")) >= 2; }));
    EXPECT_EQ(countReceived(QStringLiteral("access_token")), 0);

    clock = clock + 1h; // the held token is now due
    // Counted from the token frame, not from the start: the service thread may record frames
    // well behind the channel's heartbeats on a loaded machine.
    ASSERT_TRUE(waitFor([this] { return countReceived(QStringLiteral("access_token")) >= 1; }));
    ASSERT_TRUE(waitFor([this] { return heartbeatsAfterFirst(QStringLiteral("access_token")) >= 3; }));
    EXPECT_EQ(countReceived(QStringLiteral("access_token")), 1);
    EXPECT_EQ(requestsTo("/auth/v1/token").size(), 1);
    for (const auto &frame : receivedFrames()) {
        if (frame.value(QStringLiteral("event")) == QStringLiteral("access_token")) {
            EXPECT_EQ(frame.value(QStringLiteral("payload")).toObject().value(QStringLiteral("access_token")),
                      QStringLiteral("rotated"));
        }
        if (frame.value(QStringLiteral("event")) == QStringLiteral("heartbeat")) {
            EXPECT_EQ(frame.value(QStringLiteral("topic")), QStringLiteral("phoenix"));
        }
    }
    channel->stop();
}

TEST_F(RealtimeChannelTest, WithoutATokenNoSocketOpensAndTheAttemptIsRetried)
{
    auth->signOut();
    awaitTask(channel->start());
    ASSERT_TRUE(waitFor([this] { return waits.size() >= 2; }));
    channel->stop();
    EXPECT_TRUE(backend.socketEvents().isEmpty());
}

TEST_F(RealtimeChannelTest, OversizedOrUnreadableFramesNeverCrashTheChannel)
{
    network.setMaximumResponseBytes(16 * 1024);
    makeChannel(*config);
    startLive();
    backend.sendFrame("\xff\xfe not json", true);
    backend.sendFrame("[1,2,3]");
    backend.sendFrame(R"({"event":"postgres_changes","topic":"phoenix"})");
    backend.sendFrame(changeFrame);
    ASSERT_TRUE(waitFor([this] { return changes == 2; }));

    // A message above the ceiling drops the socket; the channel comes back on its own.
    backend.sendFrame("{\"pad\":\"" + QByteArray(64 * 1024, 'x') + "\"}");
    ASSERT_TRUE(waitFor([this] { return statuses.size() == 3; }));
    EXPECT_EQ(statuses, (QList<bool>{true, false, true}));
}

TEST_F(RealtimeChannelTest, ABurstOfChangesCarryingLargeRowsIsReportedOneByOneInOrder)
{
    startLive();
    // As the service sends them: the whole row in each, keys sorted, so the topic comes last.
    const QByteArray largeChange = R"({"event":"postgres_changes","payload":{"data":{"record":{"ciphertext":"\\x)"
        + QByteArray(200'000, 'a') + R"("},"type":"INSERT"}},"ref":null,"topic":"realtime:ferrow-items"})";
    constexpr int burst = 6;
    for (int i = 0; i < burst; ++i)
        backend.sendFrame(largeChange);
    // The error ends the socket after the burst; its "not live" must come after every change.
    backend.sendFrame(errorFrame);
    ASSERT_TRUE(waitFor([this] { return statuses.size() == 2; }));
    EXPECT_EQ(changes, 1 + burst);
    EXPECT_EQ(statuses, (QList<bool>{true, false}));
}
