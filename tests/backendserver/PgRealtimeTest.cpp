/*
 * Tests the realtime socket against the database-backed service. The fixture's helpers join the
 * items channel with an access token, pick the change announcements out of everything a socket has
 * received, and settle a socket by waiting for a heartbeat reply. One test writes rows as one user
 * and checks that both of that user's sockets receive the inserts and the update, the other user's
 * socket nothing, and that deleting the account announces the deletions. The other checks that a
 * join or a token update with a bad or foreign token is answered with an error.
 */
#include "RealtimeClient.h"
#include "ServiceFixture.h"

using namespace ferrow::service;
using namespace ferrow::test;

namespace {

class PgRealtimeTest : public ServiceFixture {
protected:
    // Opens a socket, joins with the token and waits for the join reply and the confirmation.
    std::unique_ptr<RealtimeClient> subscribe(const QString &token)
    {
        auto client = std::make_unique<RealtimeClient>();
        EXPECT_TRUE(client->open(port));
        client->sendJoin(token);
        // Two frames are expected, the join reply and the confirmation; only the first, the reply,
        // carries the status that must be "ok".
        const auto frames = client->waitForFrames(2);
        EXPECT_EQ(statusOf(frames.value(0)), QStringLiteral("ok"));
        return client;
    }

    static QList<QJsonObject> changes(RealtimeClient &client)
    {
        // Collects the payload.data object of each postgres_changes frame in the order received;
        // join replies, confirmations and heartbeat replies are skipped. The result covers every
        // frame the socket has received so far, not just new ones, which the deletion check below
        // relies on.
        QList<QJsonObject> found;
        for (const QJsonObject &frame : client.waitForFrames(0)) {
            if (eventOf(frame) == QLatin1String("postgres_changes"))
                found << at(frame, {"payload", "data"}).toObject();
        }
        return found;
    }

    // Frames of one socket arrive in order, so after the heartbeat reply nothing sent earlier is missing.
    static void settle(RealtimeClient &client)
    {
        // Counting the frames already received and waiting for one more makes the heartbeat reply
        // the frame waited for, not one that is already there.
        const qsizetype before = client.texts.size();
        client.socket.sendTextMessage(QStringLiteral(R"({"event":"heartbeat","payload":{},"ref":"99","topic":"phoenix"})"));
        client.waitForFrames(before + 1);
    }
};

TEST_F(PgRealtimeTest, EveryChangedRowReachesOnlyItsOwnersSockets)
{
    const Account ann = signUp(QStringLiteral("ann@example.org"));
    const Account bo = signUp(QStringLiteral("bo@example.org"));
    auto annLaptop = subscribe(ann.accessToken);
    auto annPhone = subscribe(ann.accessToken);
    auto boLaptop = subscribe(bo.accessToken);

    // Both rows are new, so this write is announced as two INSERTs.
    ASSERT_EQ(upsert(ann, "items", {item(ann, "a", "2024-05-01T12:00:00.000Z"), item(ann, "b", "2024-05-01T12:00:00.000Z")})
                  .status,
              201);
    // A newer updated_at for "a" replaces it and is announced as its UPDATE.
    ASSERT_EQ(upsert(ann, "items", {item(ann, "a", "2024-05-01T12:00:01.000Z")}).status, 201);
    // Neither a profile nor a write dropped as older is announced.
    ASSERT_EQ(upsert(ann, "profiles", {QJsonObject{{"id", ann.userId}, {"kdf_salt", "\\x01"}}}).status, 201);
    // "b" was stored at 2024-05-01, so this 2023 write loses to the newer-wins rule and must not
    // be announced.
    ASSERT_EQ(upsert(ann, "items", {item(ann, "b", "2023-01-01T00:00:00.000Z")}).status, 201);

    // Each socket is settled, Bo's as well, so that an empty list for Bo means nothing was sent,
    // not that it has not arrived yet.
    for (RealtimeClient *client : {annLaptop.get(), annPhone.get(), boLaptop.get()})
        settle(*client);
    for (RealtimeClient *client : {annLaptop.get(), annPhone.get()}) {
        const auto received = changes(*client);
        // Three announcements: the INSERTs of "a" and "b", then the UPDATE of "a"; the profile
        // write and the older "b" write add none.
        ASSERT_EQ(received.size(), 3);
        EXPECT_EQ(received[0].value(QLatin1String("type")).toString(), QStringLiteral("INSERT"));
        EXPECT_EQ(received[1].value(QLatin1String("table")).toString(), QStringLiteral("items"));
        EXPECT_EQ(received[2].value(QLatin1String("type")).toString(), QStringLiteral("UPDATE"));
        EXPECT_EQ(at(received[2], {"record", "id"}).toString(), QStringLiteral("a"));
        EXPECT_EQ(at(received[2], {"record", "user_id"}).toString(), ann.userId);
    }
    // Ann's changes go to both of her sockets but never to a socket joined with Bo's token.
    EXPECT_TRUE(changes(*boLaptop).isEmpty());

    // Deleting the account removes Ann's two items, which should announce two DELETEs on top of
    // the three earlier changes.
    ASSERT_EQ(post("/functions/v1/delete-account", {}, ann.accessToken).status, 200);
    settle(*annLaptop);
    const auto afterDeletion = changes(*annLaptop);
    // changes() rereads all frames the socket has received, so 3 earlier changes plus 2 deletions
    // make 5, with a DELETE last.
    ASSERT_EQ(afterDeletion.size(), 5);
    EXPECT_EQ(afterDeletion[4].value(QLatin1String("type")).toString(), QStringLiteral("DELETE"));
}

TEST_F(PgRealtimeTest, JoinAndTokenUpdatesNeedTheUsersValidToken)
{
    const Account ann = signUp(QStringLiteral("ann@example.org"));
    const Account bo = signUp(QStringLiteral("bo@example.org"));

    RealtimeClient stranger;
    ASSERT_TRUE(stranger.open(port));
    // A token the service never issued gets a single error reply with reason "Invalid token" and
    // no confirmation.
    stranger.sendJoin(QStringLiteral("made-up"));
    auto frames = stranger.waitForFrames(1);
    EXPECT_EQ(statusOf(frames.value(0)), QStringLiteral("error"));
    EXPECT_EQ(at(frames.value(0), {"payload", "response", "reason"}).toString(), QStringLiteral("Invalid token"));

    auto client = subscribe(ann.accessToken);
    // The refresh grant issues Ann a new access token, which the second update below sends.
    const auto rotated = accountFrom(object(post("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", ann.refreshToken}})));
    const QString update = QStringLiteral(
        R"({"event":"access_token","payload":{"access_token":"%1"},"ref":"%2","topic":"realtime:ferrow-items"})");
    // Frames 0 and 1 are the join reply and confirmation; the update with Bo's token (ref 5)
    // should become frame 2 and be refused.
    client->socket.sendTextMessage(update.arg(bo.accessToken, QStringLiteral("5")));
    client->socket.sendTextMessage(update.arg(rotated.accessToken, QStringLiteral("6")));
    frames = client->waitForFrames(4);
    ASSERT_EQ(frames.size(), 4);
    EXPECT_EQ(statusOf(frames[2]), QStringLiteral("error"));
    // The rotated token of the same user is accepted, and the reply carries ref 6 so it is matched
    // to the second update.
    EXPECT_EQ(statusOf(frames[3]), QStringLiteral("ok"));
    EXPECT_EQ(at(frames[3], {"ref"}).toString(), QStringLiteral("6"));
}

} // namespace
