/*
 * Checks the delete-account function on the database-backed service. It must remove the caller's
 * items, profile and account while leaving another user's data alone, and answer 200 again on a
 * repeat. Both the grants and the old access token must be refused afterwards, and a missing or
 * unknown token must get 401 with nothing deleted.
 */
#include "ServiceFixture.h"

using namespace ferrow::service;
using namespace ferrow::test;

namespace {

class PgAccountDeletionTest : public ServiceFixture {};

TEST_F(PgAccountDeletionTest, RemovesTheCallersRowsAndAccountAndSucceedsAgainWhenAlreadyGone)
{
    const Account ann = signUp(QStringLiteral("ann@example.org"));
    const Account bo = signUp(QStringLiteral("bo@example.org"));
    // Both users own an item with the same id "i", so the counts below show that deletion is
    // scoped by user, not by item id.
    ASSERT_EQ(upsert(ann, "items", {item(ann, "i", "2024-05-01T12:00:00.000Z")}).status, 201);
    ASSERT_EQ(upsert(ann, "profiles", {QJsonObject{{"id", ann.userId}, {"kdf_salt", "\\x01"}}}).status, 201);
    ASSERT_EQ(upsert(bo, "items", {item(bo, "i", "2024-05-01T12:00:00.000Z")}).status, 201);

    // The second call is the client's retry after a lost answer: it must not turn into an error.
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        const auto answer = post("/functions/v1/delete-account", {}, ann.accessToken);
        EXPECT_EQ(answer.status, 200);
    }

    EXPECT_EQ(db().exec("SELECT count(*) FROM items WHERE user_id = $1", {ann.userId.toUtf8()}).text(0, 0), "0");
    // Only ann wrote a profile, so zero profiles in total means hers is gone.
    EXPECT_EQ(db().exec("SELECT count(*) FROM profiles").text(0, 0), "0");
    EXPECT_EQ(db().exec("SELECT count(*) FROM auth_users WHERE id = $1", {ann.userId.toUtf8()}).text(0, 0), "0");
    EXPECT_EQ(items(bo).size(), 1);

    // After deletion, the password grant, the old refresh token and the old access token are all
    // refused.
    EXPECT_EQ(post("/auth/v1/token?grant_type=password", {{"email", "ann@example.org"}, {"password", "correct horse"}}).status,
              400);
    EXPECT_EQ(post("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", ann.refreshToken}}).status, 400);
    EXPECT_EQ(send("GET", "/rest/v1/items?select=*", {}, ann.accessToken).status, 401);
}

TEST_F(PgAccountDeletionTest, NeedsAValidAccessToken)
{
    signUp(QStringLiteral("ann@example.org"));
    EXPECT_EQ(post("/functions/v1/delete-account", {}).status, 401);
    EXPECT_EQ(post("/functions/v1/delete-account", {}, QStringLiteral("made-up")).status, 401);
    // Neither refused call removed the one signed-up account.
    EXPECT_EQ(db().exec("SELECT count(*) FROM auth_users").text(0, 0), "1");
}

} // namespace
