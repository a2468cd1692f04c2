/*
 * Exercises the auth endpoints of the database-backed service: sign-up, password and refresh-token
 * grants, recovery mail and verification, e-mail confirmation and token expiry. Tests read the
 * database directly to check what it keeps, which is an argon2id hash and token digests but never
 * an issued token in clear or hex. Refresh tokens rotate, and a repeat of a token just rotated
 * gets back the same session until the repeat window ends or the successor is used. A connection
 * dropped mid-grant must leave nothing half done. Three fixture subclasses start the service with
 * confirmation required, a zero access-token lifetime, or a short repeat window on a clock the
 * test moves.
 */
#include "ServiceFixture.h"

#include <QTest>

#include <atomic>

using namespace ferrow::service;
using namespace ferrow::test;

namespace {

class PgAuthTest : public ServiceFixture {};

TEST_F(PgAuthTest, SignUpGivesASessionAndStoresOnlyAnArgon2idHashAndTokenDigests)
{
    const auto answer = post("/auth/v1/signup", {{"email", "Ann@Example.org"}, {"password", "correct horse"}});
    ASSERT_EQ(answer.status, 200);
    const QJsonObject session = object(answer);
    const Account ann = accountFrom(session);
    EXPECT_FALSE(ann.accessToken.isEmpty());
    EXPECT_NE(ann.accessToken, ann.refreshToken);
    EXPECT_GT(session.value(QLatin1String("expires_at")).toDouble(), 0);
    // The user id comes back in lower case.
    EXPECT_EQ(ann.userId, ann.userId.toLower());

    const PgResult stored = db().exec("SELECT password_hash FROM auth_users WHERE email = 'ann@example.org'");
    ASSERT_EQ(stored.rows(), 1);
    EXPECT_TRUE(stored.text(0, 0).startsWith("$argon2id$"));
    EXPECT_FALSE(stored.text(0, 0).contains("correct horse"));
    const PgResult tokens = db().exec("SELECT token_digest FROM auth_access_tokens UNION ALL "
                                      "SELECT token_digest FROM auth_refresh_tokens");
    // No stored digest equals either token as issued.
    for (int row = 0; row < tokens.rows(); ++row) {
        EXPECT_NE(tokens.text(row, 0), ann.accessToken.toUtf8());
        EXPECT_NE(tokens.text(row, 0), ann.refreshToken.toUtf8());
    }
}

TEST_F(PgAuthTest, SignUpAndPasswordGrantRefusals)
{
    signUp(QStringLiteral("ann@example.org"), QStringLiteral("correct horse"));
    struct Case {
        const char *name;
        QByteArray target;
        QJsonObject body;
        int status;
        QString text;
    };
    // The wrong-password and unknown-address cases get the same text, so the answer doesn't tell
    // whether an address exists. The duplicate differs from the stored address only in letter
    // case.
    const QList<Case> cases{
        {"duplicate address", "/auth/v1/signup", {{"email", "ANN@example.org"}, {"password", "another one"}}, 422,
         "User already registered"},
        {"short password", "/auth/v1/signup", {{"email", "bo@example.org"}, {"password", "12345"}}, 422,
         "Password should be at least 6 characters."},
        {"not an address", "/auth/v1/signup", {{"email", "bo"}, {"password", "long enough"}}, 422,
         "Unable to validate email address: invalid format"},
        {"wrong password", "/auth/v1/token?grant_type=password", {{"email", "ann@example.org"}, {"password", "wrong!"}},
         400, "Invalid login credentials"},
        {"unknown address", "/auth/v1/token?grant_type=password", {{"email", "zed@example.org"}, {"password", "x"}},
         400, "Invalid login credentials"},
        {"password with spaces is not trimmed", "/auth/v1/token?grant_type=password",
         {{"email", "ann@example.org"}, {"password", " correct horse"}}, 400, "Invalid login credentials"},
        {"unknown grant", "/auth/v1/token?grant_type=magic", {{"email", "ann@example.org"}}, 400, "Unsupported grant type"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = post(c.target, c.body);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_TRUE(answer.body.contains(c.text.toUtf8())) << answer.body.constData();
        // No refusal carries a session.
        EXPECT_FALSE(answer.body.contains("access_token"));
    }
    // A working login afterwards shows that the refused duplicate sign-up left the stored password
    // unchanged.
    const auto good = post("/auth/v1/token?grant_type=password", {{"email", "ann@example.org"}, {"password", "correct horse"}});
    EXPECT_EQ(good.status, 200);
}

TEST_F(PgAuthTest, RefreshTokensRotateAndAnOldOneIsRefusedOnceItsSuccessorWasUsed)
{
    const Account ann = signUp(QStringLiteral("ann@example.org"));
    const auto first = post("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", ann.refreshToken}});
    ASSERT_EQ(first.status, 200);
    const Account rotated = accountFrom(object(first));
    EXPECT_EQ(rotated.userId, ann.userId);
    EXPECT_NE(rotated.refreshToken, ann.refreshToken);
    EXPECT_NE(rotated.accessToken, ann.accessToken);
    // Using the successor is what makes the original token refusable below; a reuse before that
    // falls in the repeat window of the next test.
    ASSERT_EQ(post("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", rotated.refreshToken}}).status, 200);

    const auto reused = post("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", ann.refreshToken}});
    EXPECT_EQ(reused.status, 400);
    EXPECT_EQ(object(reused).value(QLatin1String("error_description")).toString(),
              QStringLiteral("Invalid Refresh Token: Already Used"));
    const auto unknown = post("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", "made-up"}});
    EXPECT_EQ(object(unknown).value(QLatin1String("error_description")).toString(),
              QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));

    const auto user = send("GET", "/auth/v1/user", {}, rotated.accessToken);
    EXPECT_EQ(user.status, 200);
    EXPECT_EQ(object(user).value(QLatin1String("id")).toString(), ann.userId);
    EXPECT_EQ(send("GET", "/auth/v1/user", {}, QStringLiteral("made-up")).status, 401);
}

// issue 29: a refresh whose answer never reached the device spent its token all the same, and
// the device's next refresh was refused ("Already Used"), which signed it out and cost it its
// key. A repeat within 10 s of the rotation gets the session the first grant answered.
TEST_F(PgAuthTest, ARepeatOfATokenJustRotatedGetsTheSameSessionUntilTheWindowEndsOrTheSuccessorIsUsed)
{
    const QByteArray grant = "/auth/v1/token?grant_type=refresh_token";
    // Moves every rotation time back by the given seconds, so the cases on either side of the 10 s
    // window need no real waiting.
    const auto rotatedAgo = [&](int seconds) {
        db().exec("UPDATE auth_refresh_tokens SET rotated_at = now() - make_interval(secs => $1)"
                  " WHERE rotated_at IS NOT NULL",
                  {QByteArray::number(seconds)});
    };
    struct Case {
        const char *name;
        std::function<void(const Account &rotated)> meanwhile;
        bool answered;
    };
    // 9 s and 11 s sit on either side of the window. Using the successor or deleting every refresh
    // token also ends it early.
    const Case cases[] = {
        {"at once", [](const Account &) {}, true},
        {"9 s after the rotation", [&](const Account &) { rotatedAgo(9); }, true},
        {"11 s after the rotation", [&](const Account &) { rotatedAgo(11); }, false},
        {"after the successor was used",
         [&](const Account &rotated) { post(grant, {{"refresh_token", rotated.refreshToken}}); }, false},
        {"after every refresh token was revoked",
         [&](const Account &) { db().exec("DELETE FROM auth_refresh_tokens"); }, false},
    };
    QStringList issued;
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh account for each case keeps one case's rotations from affecting the next.
        const Account ann = signUp(QStringLiteral("ann%1@example.org").arg(n++));
        const auto first = post(grant, {{"refresh_token", ann.refreshToken}});
        ASSERT_EQ(first.status, 200);
        const Account rotated = accountFrom(object(first));
        // Every issued token is collected for the check at the end that none is stored in clear.
        issued << rotated.accessToken << rotated.refreshToken;
        c.meanwhile(rotated);

        const auto repeat = post(grant, {{"refresh_token", ann.refreshToken}});
        if (!c.answered) {
            EXPECT_EQ(repeat.status, 400);
            EXPECT_EQ(object(repeat).value(QLatin1String("error")).toString(), QStringLiteral("invalid_grant"));
            continue;
        }
        ASSERT_EQ(repeat.status, 200) << repeat.body.constData();
        const Account again = accountFrom(object(repeat));
        EXPECT_EQ(again.accessToken, rotated.accessToken);
        EXPECT_EQ(again.refreshToken, rotated.refreshToken);
        EXPECT_EQ(again.userId, ann.userId);
        // Even expires_at matches, so the repeat returns the stored answer instead of issuing a
        // new session.
        EXPECT_EQ(object(repeat).value(QLatin1String("expires_at")), object(first).value(QLatin1String("expires_at")));
        EXPECT_EQ(send("GET", "/auth/v1/user", {}, again.accessToken).status, 200);
        // The returned refresh token still works after a repeat, so the repeat did not rotate a
        // second time.
        EXPECT_EQ(post(grant, {{"refresh_token", again.refreshToken}}).status, 200) << "the successor works";
    }
    // What the repeat answers is kept, but never a token in clear.
    const QByteArray stored = db().exec("SELECT string_agg(t::text, ' ') FROM auth_refresh_tokens t").text(0, 0);
    for (const QString &token : std::as_const(issued)) {
        EXPECT_FALSE(stored.contains(token.toUtf8()));
        EXPECT_FALSE(stored.contains(token.toUtf8().toHex()));
    }
}

// issue 23: a grant spent its refresh token, and a sign-up or verification made its account or
// spent its link, before the new session was stored. With the connection lost in between, the
// service's retry on a new connection found half the work done and refused ("Already Used").
TEST_F(PgAuthTest, AConnectionLostBeforeTheSessionIsStoredLeavesNothingHalfDone)
{
    // The database ends the service's connection at the first session stored after each reset
    // of the sequence; a sequence is not rolled back, so the retry goes through.
    db().execScript("CREATE SEQUENCE lost_connection START 100;"
                    "CREATE FUNCTION lose_connection_once() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
                    "  IF nextval('lost_connection') = 1 THEN PERFORM pg_terminate_backend(pg_backend_pid()); END IF;"
                    "  RETURN NEW; END $$;"
                    "CREATE TRIGGER lose_connection BEFORE INSERT ON auth_access_tokens"
                    "  FOR EACH ROW EXECUTE FUNCTION lose_connection_once()");
    // setval with false makes the next nextval return 1. The trigger then ends the service's
    // connection at the first access-token insert after each reset, and the retry draws 2 and goes
    // through.
    const auto loseTheNextSession = [&] { db().exec("SELECT setval('lost_connection', 1, false)"); };
    const Account ann = signUp(QStringLiteral("ann@example.org"));
    // The recovery request puts one mail in the outbox; its token is what the verification case
    // spends.
    post("/auth/v1/recover?redirect_to=https://ferrow.example/reset.html", {{"email", "ann@example.org"}});
    ASSERT_EQ(backend->outbox().size(), 1);

    struct Case {
        const char *name;
        QByteArray target;
        QJsonObject body;
    };
    const Case cases[] = {
        {"sign-up", "/auth/v1/signup", {{"email", "bo@example.org"}, {"password", "correct horse"}}},
        {"refresh grant", "/auth/v1/token?grant_type=refresh_token", {{"refresh_token", ann.refreshToken}}},
        {"verification", "/auth/v1/verify", {{"type", "recovery"}, {"token", backend->outbox()[0].token}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        loseTheNextSession();
        const auto answer = post(c.target, c.body);
        EXPECT_EQ(answer.status, 200) << answer.body.constData();
        // A last_value of 2 shows nextval ran twice: once for the lost attempt and once for the
        // retry that stored the session.
        EXPECT_EQ(db().exec("SELECT last_value FROM lost_connection").text(0, 0), QByteArray("2")) << "the connection was lost once";
        const Account session = accountFrom(object(answer));
        // The session from the retried call is a working one.
        EXPECT_EQ(send("GET", "/auth/v1/user", {}, session.accessToken).status, 200);
    }
}

TEST_F(PgAuthTest, RecoverMailsOnlyKnownAddressesAndAnswersAlike)
{
    signUp(QStringLiteral("ann@example.org"));
    const QByteArray target = "/auth/v1/recover?redirect_to=https://ferrow.example/reset.html";
    const auto known = post(target, {{"email", "ann@example.org"}});
    const auto unknown = post(target, {{"email", "zed@example.org"}});
    EXPECT_EQ(known.status, 200);
    // Known and unknown addresses get identical bodies; only the outbox shows the difference.
    EXPECT_EQ(known.body, unknown.body);

    const auto outbox = backend->outbox();
    ASSERT_EQ(outbox.size(), 1);
    EXPECT_EQ(outbox[0].kind, OutboxMail::Kind::Recovery);
    EXPECT_EQ(outbox[0].email, QStringLiteral("ann@example.org"));
    EXPECT_EQ(outbox[0].redirectTo, QStringLiteral("https://ferrow.example/reset.html"));

    const auto verified = post("/auth/v1/verify", {{"type", "recovery"}, {"token", outbox[0].token}});
    EXPECT_EQ(verified.status, 200);
    // A recovery token works once, and a second verify with it gets 403.
    EXPECT_EQ(post("/auth/v1/verify", {{"type", "recovery"}, {"token", outbox[0].token}}).status, 403);
}

class PgConfirmationTest : public ServiceFixture {
protected:
    // Starts the service with e-mail confirmation required.
    PgConfirmationTest() : ServiceFixture(confirming()) {}
    static BackendOptions confirming()
    {
        BackendOptions options;
        options.requireEmailConfirmation = true;
        return options;
    }
};

TEST_F(PgConfirmationTest, SignUpAwaitingConfirmationAnswersAUserWithoutSession)
{
    const auto answer = post("/auth/v1/signup", {{"email", "ann@example.org"}, {"password", "correct horse"}});
    ASSERT_EQ(answer.status, 200);
    // While confirmation is pending, sign-up answers a user with an id but no session.
    EXPECT_FALSE(object(answer).contains(QLatin1String("access_token")));
    EXPECT_FALSE(object(answer).value(QLatin1String("id")).toString().isEmpty());

    const QJsonObject credentials{{"email", "ann@example.org"}, {"password", "correct horse"}};
    const auto early = post("/auth/v1/token?grant_type=password", credentials);
    // The password grant is refused until the address is confirmed.
    EXPECT_EQ(object(early).value(QLatin1String("error_description")).toString(), QStringLiteral("Email not confirmed"));

    const auto outbox = backend->outbox();
    ASSERT_EQ(outbox.size(), 1);
    EXPECT_EQ(outbox[0].kind, OutboxMail::Kind::Confirmation);
    EXPECT_EQ(post("/auth/v1/verify", {{"type", "signup"}, {"token", outbox[0].token}}).status, 200);
    EXPECT_EQ(post("/auth/v1/token?grant_type=password", credentials).status, 200);
}

TEST_F(PgConfirmationTest, ConfirmEmailOfTheTestApiConfirms)
{
    post("/auth/v1/signup", {{"email", "bo@example.org"}, {"password", "correct horse"}});
    // confirmEmail confirms the address directly, without going through the mailed token.
    backend->confirmEmail(QStringLiteral("bo@example.org"));
    EXPECT_EQ(post("/auth/v1/token?grant_type=password", {{"email", "bo@example.org"}, {"password", "correct horse"}}).status,
              200);
}

} // namespace

namespace {

class PgExpiryTest : public ServiceFixture {
protected:
    PgExpiryTest() : ServiceFixture(expiringAtOnce()) {}
    static BackendOptions expiringAtOnce()
    {
        BackendOptions options;
        // A zero lifetime makes each access token expire as it is issued, so every call that needs
        // one fails, while the refresh grant, which takes the refresh token, still succeeds.
        options.accessTokenLifetime = std::chrono::seconds(0);
        return options;
    }
};

TEST_F(PgExpiryTest, AnExpiredAccessTokenIsRefusedWhileItsRefreshTokenStillWorks)
{
    const Account ann = signUp(QStringLiteral("ann@example.org"));
    EXPECT_EQ(send("GET", "/auth/v1/user", {}, ann.accessToken).status, 401);
    EXPECT_EQ(send("GET", "/rest/v1/items?select=*", {}, ann.accessToken).status, 401);
    EXPECT_EQ(post("/functions/v1/delete-account", {}, ann.accessToken).status, 401);
    EXPECT_EQ(post("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", ann.refreshToken}}).status, 200);
}

} // namespace

namespace {

// A short repeat window, measured by a clock that stands still unless the test moves it.
class PgKeptSessionTest : public ServiceFixture {
protected:
    // The clock returns a fixed start time plus the shared elapsed counter, so service time moves
    // only when the test adds to the counter.
    PgKeptSessionTest()
    {
        m_options.refreshRepeatWindow = std::chrono::milliseconds(100);
        // The lambda captures the shared_ptr by value, so the clock keeps the counter alive and
        // sees each change the test makes.
        m_options.clock = [elapsed = m_elapsed, start = QDateTime::currentDateTimeUtc()] {
            return start.addMSecs(elapsed->load());
        };
    }

    // The refresh tokens that the sessions kept in a copy of the database, opened with `spent`, hold.
    QStringList openedWith(const QString &spent)
    {
        QStringList found;
        const PgResult kept = db().exec("SELECT encode(successor, 'hex') FROM auth_refresh_tokens"
                                        " WHERE successor IS NOT NULL");
        for (int row = 0; row < kept.rows(); ++row) {
            if (const auto plain = tokens::open(QByteArray::fromHex(kept.text(row, 0)), spent))
                found << QJsonDocument::fromJson(*plain).object().value(QLatin1String("refresh_token")).toString();
        }
        return found;
    }

    // Shared with the clock; milliseconds added here advance the service's time.
    std::shared_ptr<std::atomic<qint64>> m_elapsed = std::make_shared<std::atomic<qint64>>(0);
};

// issue 33: every session a refresh answered was kept for good, sealed under the spent token. A
// copy of the database and a token from an old keyring backup opened it, and the session it held
// was live when nothing had used it since (a sign-out revokes nothing on the service).
TEST_F(PgKeptSessionTest, ACopyOfTheDatabaseAndAnEarlierSpentTokenOpenNoSession)
{
    const QByteArray grant = "/auth/v1/token?grant_type=refresh_token";
    const Account first = signUp(QStringLiteral("ann@example.org"));
    const Account second = accountFrom(object(post(grant, {{"refresh_token", first.refreshToken}})));
    // Each grant spends the token before it: first is spent by the second grant and second by the
    // third.
    const Account last = accountFrom(object(post(grant, {{"refresh_token", second.refreshToken}})));
    // The device signs out here, and `last` is never used.

    EXPECT_EQ(openedWith(first.refreshToken), QStringList()) << "the session kept for it has been used";
    // second was spent just now, so the session kept for a repeat opens with it and holds last.
    EXPECT_EQ(openedWith(second.refreshToken), QStringList{last.refreshToken}) << "kept for a repeat in the window";

    *m_elapsed += m_options.refreshRepeatWindow.count() + 1;
    // With time moved one millisecond past the window, the kept session must be gone; the poll
    // allows up to 10 s for that to happen.
    EXPECT_TRUE(QTest::qWaitFor([&] { return openedWith(second.refreshToken).isEmpty(); }, 10'000))
        << "still kept once the window has passed";
    // Past the window, neither spent token gets a session back.
    for (const Account &spent : {first, second})
        EXPECT_EQ(post(grant, {{"refresh_token", spent.refreshToken}}).status, 400);
    // The unused token from the last rotation still works.
    EXPECT_EQ(post(grant, {{"refresh_token", last.refreshToken}}).status, 200) << "the live token itself still works";
}

} // namespace
