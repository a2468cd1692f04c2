/*
 * Exercises SupabaseAuth against the scripted local backend from BackendClientFixture, checking
 * both the requests it sends and the session it keeps in the secret store. setClock fixes "now",
 * so expiry arithmetic gives exact values. setTiming shortens time-outs, so the hang cases finish
 * quickly. The cases cover sign-in, decoding of sign-up answers, the single repeat after a lost
 * connection or time-out, refresh near expiry, one refresh shared by concurrent callers,
 * discarding a refresh answered after sign-out, password reset, and server functions. They also
 * show that the session stays in memory when the store refuses a write.
 */
#include "BackendClientFixture.h"

#include <QTest>

#include <tuple>

using namespace ferrow;
using namespace ferrow::test;
using namespace std::chrono_literals;
using service::ScriptedAnswer;
using Kind = BackendFailure::Kind;

namespace {

// Adds failureOf to the shared fixture so that failure cases read as one expression.
class SupabaseAuthTest : public BackendClientFixture {
protected:
    // Runs the task and returns the auth failure it threw; fails the test if it succeeded.
    template<typename T>
    BackendFailure failureOf(QCoro::Task<T> &&task)
    {
        // Only BackendFailure is caught; any other exception, such as KeyVault::Failure, passes
        // out to the test.
        try {
            awaitTask(std::move(task));
        } catch (const BackendFailure &failure) {
            return failure;
        }
        // ADD_FAILURE does not stop the test, so a value is still returned and the caller's own
        // checks run.
        ADD_FAILURE() << "expected a BackendFailure";
        return BackendFailure::notSignedIn();
    }
};

} // namespace

TEST_F(SupabaseAuthTest, SignInSendsCredentialsUnchangedAndKeepsTheSession)
{
    backend.script("POST", "/auth/v1/token", ScriptedAnswer::json(200, sessionAnswer()));
    // The leading and trailing spaces, capitals, non-ASCII letter, plus and ampersand must all
    // reach the JSON body unchanged.
    const auto session = awaitTask(auth->signIn(QStringLiteral(" A@Example.com "), QStringLiteral("p ä+&")));

    const auto requests = backend.requests();
    ASSERT_EQ(requests.size(), 1);
    const auto &request = requests.first();
    // A password sign-in names its grant in the query string, not in the body.
    EXPECT_EQ(request.rawQuery, "grant_type=password");
    EXPECT_EQ(request.header("apikey"), backend.anonKey().toUtf8());
    EXPECT_EQ(request.header("content-type"), "application/json");
    // Before sign-in there is no session, so only the apikey identifies the client.
    EXPECT_TRUE(request.header("authorization").isEmpty());
    EXPECT_EQ(jsonOf(request.body), (QJsonObject{{QStringLiteral("email"), QStringLiteral(" A@Example.com ")},
                                                 {QStringLiteral("password"), QStringLiteral("p ä+&")}}));

    EXPECT_EQ(session.accessToken, QStringLiteral("access-1"));
    // The expiry is expected one hour after the fixture's clock, counted from that clock.
    EXPECT_EQ(session.expiresAt, clock + 1h);
    EXPECT_EQ(storedSession(), session);
    // Reads the raw stored item so that its JSON members can be checked directly.
    const auto stored = jsonOf(*store->item(QStringLiteral("com.kestova.ferrow.session"), QStringLiteral("supabase")));
    EXPECT_FALSE(stored.contains(QStringLiteral("expires_in")));
    // QJsonObject keys come back sorted, so this list means the stored user keeps exactly these
    // two members.
    EXPECT_EQ(stored.value(QStringLiteral("user")).toObject().keys(),
              (QStringList{QStringLiteral("email"), QStringLiteral("id")}));
    EXPECT_TRUE(auth->isSignedIn());
    EXPECT_EQ(auth->userID(), QStringLiteral("user-1"));
    // The service's address for the account, kept for the next launch.
    EXPECT_EQ(std::make_unique<SupabaseAuth>(*config, &network, vault())->email(), QStringLiteral("a@example.com"));
}

// Rows with a lifetime must succeed with expiresAt equal to clock plus that lifetime. The other
// rows must fail with the given kind and text. expires_in wins over expires_at, a missing expiry
// means one hour, and expires_at alone is read as an absolute time measured against the clock.
TEST_F(SupabaseAuthTest, ClassifiesSignUpAnswers)
{
    struct Case {
        const char *name;
        int status;
        QByteArray body;
        std::optional<std::chrono::seconds> lifetime; // a session expiring this long after decoding
        // Defaults used by the success rows, which never reach the failure checks.
        Kind kind = Kind::Server;
        QString text = {};
    };
    // The token members shared by every body that decodes to a session.
    const QByteArray tokens = R"("access_token":"a","refresh_token":"r","user":{"id":"u"})";
    // For error text, error_description comes ahead of msg and msg ahead of error. Non-string or
    // empty values are skipped. Bodies that are arrays or not JSON fall back to "Request failed
    // (HTTP n)". A 2xx body with no tokens but an id means the account awaits email confirmation.
    const Case cases[] = {
        {"expires_in", 200, "{" + tokens + R"(,"expires_in":3600})", 3600s},
        {"no expiry at all", 200, "{" + tokens + "}", 3600s},
        {"expires_at not a number", 201, "{" + tokens + R"(,"expires_at":"soon","expires_in":60})", 60s},
        // The lifetime counts on this device's clock, whatever the service's clock says.
        {"expires_in beside an expires_at of another clock", 200,
         "{" + tokens + R"(,"expires_at":1,"expires_in":60})", 60s},
        {"expires_at alone", 200, "{" + tokens + R"(,"expires_at":1800003600})", 3600s},
        {"awaiting confirmation", 200, R"({"id":"u","email":"a@example.com"})", {}, Kind::NeedsEmailConfirmation,
         QStringLiteral("Account created. Check your email for a confirmation link, then sign in.")},
        {"user without id", 200, R"({"access_token":"a","refresh_token":"r","user":{}})", {}, Kind::Server,
         QStringLiteral("Request failed (HTTP 200).")},
        {"empty object", 200, "{}", {}, Kind::Server, QStringLiteral("Request failed (HTTP 200).")},
        {"message precedence", 400, R"({"error":"invalid_grant","msg":"m","error_description":"Invalid login"})", {},
         Kind::Server, QStringLiteral("Invalid login")},
        {"non-string members skipped", 429, R"({"error_description":7,"msg":"Too many"})", {}, Kind::Server,
         QStringLiteral("Too many")},
        {"empty msg", 422, R"({"msg":""})", {}, Kind::Server, QStringLiteral("Request failed (HTTP 422).")},
        {"array body", 500, R"([{"msg":"x"}])", {}, Kind::Server, QStringLiteral("Request failed (HTTP 500).")},
        {"not JSON", 502, "<html>bad gateway</html>", {}, Kind::Server, QStringLiteral("Request failed (HTTP 502).")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears this endpoint's earlier script so the row's answer is the only one.
        backend.journal().clearScripts();
        backend.script("POST", "/auth/v1/signup", ScriptedAnswer::json(c.status, c.body));
        if (c.lifetime) {
            EXPECT_EQ(awaitTask(auth->signUp(QStringLiteral("a@example.com"), QStringLiteral("pw"))).expiresAt,
                      clock + *c.lifetime);
            continue;
        }
        // Signing out first means the isSignedIn check below reflects this failed sign-up, not a
        // session left by an earlier success row.
        auth->signOut();
        const auto failure = failureOf(auth->signUp(QStringLiteral("a@example.com"), QStringLiteral("pw")));
        EXPECT_EQ(failure.kind(), c.kind);
        EXPECT_EQ(failure.description(), c.text);
        // Only server failures carry an HTTP status worth checking.
        if (c.kind == Kind::Server) {
            EXPECT_EQ(failure.status(), c.status);
        }
        EXPECT_FALSE(auth->isSignedIn());
    }
}

TEST_F(SupabaseAuthTest, RepeatsOnceAfterALostConnectionOrTimeOutOnly)
{
    using Action = ScriptedAnswer::Action;
    // Only a hang waits for the time-out. A repeat that must be answered gets a generous one,
    // so a loaded machine can't turn the answer into a second time-out.
    constexpr auto never = 60s;
    struct Case {
        const char *name;
        QList<ScriptedAnswer> answers;
        std::chrono::milliseconds timeout;
        int expectedRequests; // -1: not checked
        bool succeeds;
        QString failure = {}; // empty: any transport failure
    };
    // A connection closed before the answer, a hang or a body cut short is repeated once. An HTTP
    // error or a non-HTTP answer is not. Rows with one scripted answer still expect two requests,
    // so that answer also serves the repeat.
    const Case cases[] = {
        {"closed, then answered", {ScriptedAnswer::fault(Action::CloseBeforeResponse), ScriptedAnswer::json(200, sessionAnswer())}, never, 2, true},
        {"timed out, then answered", {ScriptedAnswer::fault(Action::Hang), ScriptedAnswer::json(200, sessionAnswer())}, 1s, 2, true},
        {"timed out twice", {ScriptedAnswer::fault(Action::Hang)}, 200ms, 2, false,
         QStringLiteral("Could not reach the server: The request timed out.")},
        {"body cut short twice", {ScriptedAnswer::fault(Action::CloseAfterHeaders)}, never, 2, false},
        {"HTTP error", {ScriptedAnswer::json(500, R"({"message":"down"})")}, never, 1, false, QStringLiteral("down")},
        // Qt's HTTP channel itself re-sends a POST after a garbled answer, so only the outcome is checked.
        {"not HTTP", {ScriptedAnswer::fault(Action::Garbage)}, never, -1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the first two limits to the row's time-out, so a hang costs only that long.
        auth->setTiming({c.timeout, c.timeout, 60s});
        backend.journal().clearScripts();
        backend.journal().clearRecords();
        for (const auto &answer : c.answers)
            backend.script("POST", "/auth/v1/token", answer);
        try {
            awaitTask(auth->signIn(QStringLiteral("a@example.com"), QStringLiteral("pw")));
            EXPECT_TRUE(c.succeeds);
        } catch (const BackendFailure &failure) {
            EXPECT_FALSE(c.succeeds) << failure.description().toStdString();
            // An empty expected text means any Transport failure will do.
            if (!c.failure.isEmpty()) {
                EXPECT_EQ(failure.description(), c.failure);
            } else {
                EXPECT_EQ(failure.kind(), Kind::Transport) << failure.description().toStdString();
            }
        }
        // A row marked -1 skips the request count.
        if (c.expectedRequests >= 0) {
            // A timed-out request may still be on its way to the service thread.
            std::ignore = QTest::qWaitFor([&] { return backend.requests().size() >= c.expectedRequests; }, 5000);
            // The count is exact, so a third attempt would also fail the row.
            EXPECT_EQ(backend.requests().size(), c.expectedRequests);
        }
    }
}

TEST_F(SupabaseAuthTest, UnreachableServerIsATransportFailureWithoutRepeat)
{
    // A refused connection fails at once as a Transport failure whose text carries the "Could not
    // reach the server" prefix.
    auth = std::make_unique<SupabaseAuth>(refusingConfig(), &network, vault());
    const auto failure = failureOf(auth->signIn(QStringLiteral("a@example.com"), QStringLiteral("pw")));
    EXPECT_EQ(failure.kind(), Kind::Transport);
    EXPECT_TRUE(failure.description().startsWith(QStringLiteral("Could not reach the server: ")));
}

// The refresh threshold includes its boundary: 61 s left keeps the stored token, while 60 s left
// or an expiry an hour past refreshes it. A refresh sends grant_type=refresh_token with the stored
// refresh token and stores the new one.
TEST_F(SupabaseAuthTest, TokenIsRefreshedWithinSixtySecondsOfExpiry)
{
    struct Case {
        std::chrono::seconds lifetime;
        bool refreshes;
    };
    for (const Case c : {Case{61s, false}, Case{60s, true}, Case{-3600s, true}}) {
        SCOPED_TRACE(c.lifetime.count());
        backend.journal().clearRecords();
        backend.script("POST", "/auth/v1/token", ScriptedAnswer::json(200, sessionAnswer(QStringLiteral("fresh"), QStringLiteral("r2"))));
        storeSession(c.lifetime);
        // A new instance is needed so that it reads the session just stored; an instance reads the
        // item only once.
        auth = std::make_unique<SupabaseAuth>(*config, &network, vault());
        auth->setClock([this] { return clock; });
        EXPECT_TRUE(auth->isSignedIn());

        EXPECT_EQ(awaitTask(auth->validToken()), c.refreshes ? QStringLiteral("fresh") : QStringLiteral("stored-access"));
        const auto requests = backend.requests();
        ASSERT_EQ(requests.size(), c.refreshes ? 1 : 0);
        if (c.refreshes) {
            EXPECT_EQ(requests[0].rawQuery, "grant_type=refresh_token");
            EXPECT_EQ(jsonOf(requests[0].body), (QJsonObject{{QStringLiteral("refresh_token"), QStringLiteral("stored-refresh")}}));
            EXPECT_EQ(storedSession()->refreshToken, QStringLiteral("r2"));
        }
    }
}

TEST_F(SupabaseAuthTest, RejectedRefreshKeepsTheSessionAndIsTriedAgain)
{
    // Ten seconds left puts the token inside the refresh window.
    storeSession(10s);
    backend.script("POST", "/auth/v1/token", ScriptedAnswer::json(400, R"({"error_description":"Invalid Refresh Token: Already Used"})"));
    // A refused refresh fails the call but leaves the session signed in and stored. Each later
    // call tries the refresh again, so two calls make two requests.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto failure = failureOf(auth->validToken());
        EXPECT_EQ(failure.description(), QStringLiteral("Invalid Refresh Token: Already Used"));
        EXPECT_TRUE(auth->isSignedIn());
        EXPECT_EQ(storedSession()->accessToken, QStringLiteral("stored-access"));
    }
    EXPECT_EQ(backend.requests().size(), 2);
}

TEST_F(SupabaseAuthTest, SessionItemIsReadOnceAndSignOutNeedsNoRead)
{
    // This first read finds no session, and that answer is kept.
    EXPECT_FALSE(auth->isSignedIn());
    storeSession(1h);
    EXPECT_FALSE(auth->userID().has_value()) << "the first answer holds for the process";
    // Reading again would have found the stored session, so the single read proves the first
    // answer holds.
    EXPECT_EQ(store->calls().reads, 1);

    auto other = std::make_unique<SupabaseAuth>(*config, &network, vault());
    // Sign-out works without reading the store and still removes the stored item.
    other->signOut();
    EXPECT_FALSE(other->isSignedIn());
    EXPECT_EQ(store->calls().reads, 1);
    EXPECT_FALSE(storedSession().has_value());

    // Without a session, validToken fails as NotSignedIn without sending any request.
    const auto failure = failureOf(other->validToken());
    EXPECT_EQ(failure.kind(), Kind::NotSignedIn);
    EXPECT_EQ(failure.description(), QStringLiteral("Not signed in."));
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(SupabaseAuthTest, UnreadableOrLockedSessionItemCountsAsSignedOut)
{
    // An item that is not JSON counts as signed out rather than as an error.
    store->write(QStringLiteral("com.kestova.ferrow.session"), QStringLiteral("supabase"), "{not json");
    EXPECT_FALSE(auth->isSignedIn());

    storeSession(1h);
    // A locked store gives the same signed-out answer.
    store->failReads({SecretStore::Status::Kind::Locked, 2, QStringLiteral("locked")});
    auto locked = std::make_unique<SupabaseAuth>(*config, &network, vault());
    EXPECT_FALSE(locked->isSignedIn());
}

TEST_F(SupabaseAuthTest, FailedSecretWriteFailsSignInButKeepsTheSessionForThisProcess)
{
    // Every store write now fails with this locked status.
    store->failWrites({SecretStore::Status::Kind::Locked, 2, QStringLiteral("The keyring is locked")});
    backend.script("POST", "/auth/v1/token", ScriptedAnswer::json(200, sessionAnswer()));
    // Sign-in must throw the store's failure, with the "Keyring error: " prefix, rather than a
    // BackendFailure.
    try {
        awaitTask(auth->signIn(QStringLiteral("a@example.com"), QStringLiteral("pw")));
        FAIL() << "sign-in must report the failed write";
    } catch (const KeyVault::Failure &failure) {
        EXPECT_EQ(failure.description(), QStringLiteral("Keyring error: The keyring is locked"));
    }
    // The session reached memory before the write failed, so this process stays signed in and uses
    // its token without another request.
    EXPECT_TRUE(auth->isSignedIn());
    EXPECT_EQ(awaitTask(auth->validToken()), QStringLiteral("access-1"));
}

TEST_F(SupabaseAuthTest, ConcurrentCallersShareOneRefresh)
{
    storeSession(10s);
    auto answer = ScriptedAnswer::json(200, sessionAnswer(QStringLiteral("fresh"), QStringLiteral("r2")));
    // The delay keeps the refresh unanswered while the second call starts.
    answer.delay = 100ms;
    backend.script("POST", "/auth/v1/token", answer);

    // Both calls find the token due before either answer arrives.
    auto first = auth->validToken();
    auto second = auth->validToken();
    EXPECT_EQ(awaitTask(std::move(first)), QStringLiteral("fresh"));
    EXPECT_EQ(awaitTask(std::move(second)), QStringLiteral("fresh"));
    // A single request shows that the second caller waited for the first one's refresh.
    EXPECT_EQ(backend.requests().size(), 1);
}

TEST_F(SupabaseAuthTest, RefreshAnsweredAfterSignOutIsDiscarded)
{
    // A late session must not sign the user in again; a late rejection is just as stale.
    for (const int status : {200, 400}) {
        SCOPED_TRACE(status);
        storeSession(10s);
        auth = std::make_unique<SupabaseAuth>(*config, &network, vault());
        auth->setClock([this] { return clock; });
        auto answer = status == 200 ? ScriptedAnswer::json(200, sessionAnswer(QStringLiteral("late"), QStringLiteral("r2")))
                                    : ScriptedAnswer::json(400, R"({"msg":"Invalid Refresh Token"})");
        answer.delay = 100ms;
        backend.journal().clearScripts();
        backend.journal().clearRecords();
        backend.script("POST", "/auth/v1/token", answer);

        auto pending = auth->validToken();
        // Signs out while the refresh request is still waiting on its delayed answer.
        auth->signOut();
        const auto failure = failureOf(std::move(pending));
        EXPECT_EQ(failure.kind(), Kind::NotSignedIn);
        // The refresh was already sent, so exactly one request reaches the backend.
        EXPECT_EQ(backend.requests().size(), 1);
        EXPECT_FALSE(auth->isSignedIn());
        EXPECT_FALSE(storedSession().has_value());
    }
}

TEST_F(SupabaseAuthTest, PasswordResetEncodesTheRedirectAsAQueryValue)
{
    // A bare 200 with no headers and no body counts as success.
    backend.script("POST", "/auth/v1/recover", ScriptedAnswer{ScriptedAnswer::Action::Respond, 200, {}, {}, {}});
    awaitTask(auth->sendPasswordReset(QStringLiteral("a@example.com"),
                                      QUrl(QStringLiteral("https://ferrow.example/reset.html?from=app&x=a+b"))));
    const auto requests = backend.requests();
    ASSERT_EQ(requests.size(), 1);
    // The ?, = and & characters and the plus sign are percent-encoded, while the colon and slashes
    // are left as they are. Decoding the value gives back the exact URL.
    EXPECT_EQ(requests[0].rawQuery, "redirect_to=https://ferrow.example/reset.html%3Ffrom%3Dapp%26x%3Da%2Bb");
    EXPECT_EQ(requests[0].queryValue(u"redirect_to"), QStringLiteral("https://ferrow.example/reset.html?from=app&x=a+b"));
    EXPECT_EQ(jsonOf(requests[0].body), (QJsonObject{{QStringLiteral("email"), QStringLiteral("a@example.com")}}));

    backend.journal().clearScripts();
    backend.script("POST", "/auth/v1/recover", ScriptedAnswer::json(429, R"({"msg":"Slow down"})"));
    // A refusal is reported with the service's msg text.
    EXPECT_EQ(failureOf(auth->sendPasswordReset(QStringLiteral("a@example.com"), QUrl(QStringLiteral("https://f.example/r"))))
                  .description(),
              QStringLiteral("Slow down"));
}

TEST_F(SupabaseAuthTest, ServerFunctionSendsBearerAndAnEmptyObject)
{
    storeSession(1h);
    backend.script("POST", "/functions/v1/delete-account", ScriptedAnswer::json(200, R"({"deleted":true})"));
    // An empty argument is sent as "{}", and the function's raw answer body is returned unchanged.
    EXPECT_EQ(awaitTask(auth->invokeFunction(QStringLiteral("delete-account"), {})), QByteArray(R"({"deleted":true})"));
    const auto requests = backend.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].body, "{}");
    // Function calls carry the stored access token as a bearer, along with the apikey.
    EXPECT_EQ(requests[0].header("authorization"), "Bearer stored-access");
    EXPECT_EQ(requests[0].header("apikey"), backend.anonKey().toUtf8());

    backend.journal().clearScripts();
    backend.script("POST", "/functions/v1/delete-account", ScriptedAnswer::json(403, R"({"message":"nope"})"));
    // A refusal keeps both its HTTP status and the message from the body.
    const auto failure = failureOf(auth->invokeFunction(QStringLiteral("delete-account"), {}));
    EXPECT_EQ(failure.status(), 403);
    EXPECT_EQ(failure.description(), QStringLiteral("nope"));
}

TEST_F(SupabaseAuthTest, ServerFunctionHasItsOwnShorterTimeOutAndIsRepeatedOnce)
{
    // Authentication requests would wait a minute here; the function gives up on its own limit.
    auth->setTiming({60s, 150ms, 60s});
    storeSession(1h);
    backend.script("POST", "/functions/v1/delete-account", ScriptedAnswer::fault(ScriptedAnswer::Action::Hang));
    const auto failure = failureOf(auth->invokeFunction(QStringLiteral("delete-account"), {}));
    EXPECT_EQ(failure.description(), QStringLiteral("Could not reach the server: The request timed out."));
    // A timed-out request may still be on its way to the service thread.
    std::ignore = QTest::qWaitFor([&] { return requestsTo("/functions/v1/delete-account").size() >= 2; }, 5000);
    // The function is repeated once after its own time-out, as authentication requests are.
    EXPECT_EQ(requestsTo("/functions/v1/delete-account").size(), 2);
}

TEST_F(SupabaseAuthTest, FailedSecretWriteAfterARefreshFailsThatCallOnlyAndKeepsTheNewToken)
{
    // Ten seconds left forces a refresh on the first call.
    storeSession(10s);
    backend.script("POST", "/auth/v1/token", ScriptedAnswer::json(200, sessionAnswer(QStringLiteral("fresh"), QStringLiteral("r2"))));
    store->failWrites({SecretStore::Status::Kind::Locked, 2, QStringLiteral("The keyring is locked")});
    try {
        // The refresh itself succeeds, but storing it fails, so this call throws the store's
        // failure.
        awaitTask(auth->validToken());
        FAIL() << "the refresh must report the failed write";
    } catch (const KeyVault::Failure &failure) {
        EXPECT_EQ(failure.description(), QStringLiteral("Keyring error: The keyring is locked"));
    }
    // The refreshed token is kept in memory, so the next call neither refreshes again nor fails.
    EXPECT_EQ(awaitTask(auth->validToken()), QStringLiteral("fresh"));
    EXPECT_EQ(requestsTo("/auth/v1/token").size(), 1);
    // The store still holds the session from before the refresh.
    EXPECT_EQ(storedSession()->accessToken, QStringLiteral("stored-access"));

    // issue 29: the store takes it again: the next token request writes the refreshed session.
    store->failWrites(SecretStore::Status::ok());
    EXPECT_EQ(awaitTask(auth->validToken()), QStringLiteral("fresh"));
    // Once the store accepts writes again, the next token request stores the refreshed session
    // kept in memory.
    EXPECT_EQ(storedSession()->refreshToken, QStringLiteral("r2"));
}
