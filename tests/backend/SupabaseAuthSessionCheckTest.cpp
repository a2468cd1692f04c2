// Whether the service still accepts the held session, against scripted answers.
#include "BackendClientFixture.h"

using namespace ferrow;
using namespace ferrow::test;
using namespace std::chrono_literals;
using service::ScriptedAnswer;
using Check = SupabaseAuth::SessionCheck;

namespace {

using SupabaseAuthSessionCheckTest = BackendClientFixture;

// Only a refused refresh token or a user the service says is gone ends the session; an
// outage, an unreachable service or a token that a refresh mends never does.
TEST_F(SupabaseAuthSessionCheckTest, OnlyARefusalOfTheSessionCountsAsGone)
{
    struct Case {
        const char *name;
        std::chrono::seconds lifetime; // of the stored token; under 60 s asks for a refresh first
        QList<std::pair<QByteArray, ScriptedAnswer>> answers;
        Check expected;
        int requests;
    };
    const auto user = [](int status) {
        return std::pair<QByteArray, ScriptedAnswer>{"GET /auth/v1/user",
                                                     ScriptedAnswer::json(status, R"({"msg":"m","id":"user-1"})")};
    };
    const auto token = [](int status, QByteArray body) {
        return std::pair<QByteArray, ScriptedAnswer>{"POST /auth/v1/token", ScriptedAnswer::json(status, body)};
    };
    // What a captive portal, a firewall or a proxy answers in the service's place.
    const auto page = [](const QByteArray &route, int status, QByteArray contentType, QByteArray body) {
        return std::pair<QByteArray, ScriptedAnswer>{
            route, ScriptedAnswer{ScriptedAnswer::Action::Respond, status, {{"Content-Type", contentType}}, body, {}}};
    };
    const QByteArray html = "<html><body><h1>Access denied</h1></body></html>";
    const QByteArray refused = R"({"error":"invalid_grant","error_description":"Invalid Refresh Token: Not Found"})";
    const Case cases[] = {
        {"user known", 3600s, {user(200)}, Check::valid, 1},
        {"user gone", 3600s, {user(403)}, Check::gone, 1},
        {"user not found", 3600s,
         {{"GET /auth/v1/user", ScriptedAnswer::json(404, R"({"code":404,"error_code":"user_not_found"})")}},
         Check::gone, 1},
        {"service failing", 3600s, {user(500)}, Check::unknown, 1},
        {"refresh refused", 10s, {token(400, refused)}, Check::gone, 1},
        {"refresh failing", 10s, {token(503, "{}")}, Check::unknown, 1},
        // A clock behind the service's: the token is refused, a refreshed one is accepted.
        {"token refused, then refreshed", 3600s, {user(401), user(200), token(200, sessionAnswer())}, Check::valid, 3},
        {"token refused, refresh refused", 3600s, {user(401), token(400, refused)}, Check::gone, 2},
        // issue 23: a page in the service's place judged by its status alone signed the device out.
        {"user answered by a page", 3600s, {page("GET /auth/v1/user", 403, "text/html", html)}, Check::unknown, 1},
        {"user answered by a gateway", 3600s,
         {page("GET /auth/v1/user", 404, "application/json", R"({"message":"no Route matched"})")},
         Check::unknown, 1},
        {"refresh answered by a page", 10s, {page("POST /auth/v1/token", 400, "text/plain", "Bad Request")}, Check::unknown, 1},
        {"token refused, refreshed, then a page", 3600s,
         {user(401), page("GET /auth/v1/user", 401, "text/html", html), token(200, sessionAnswer())}, Check::unknown, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend.journal().clearRecords();
        backend.journal().clearScripts();
        for (const auto &[route, answer] : c.answers) {
            const auto parts = route.split(' ');
            backend.script(parts[0], parts[1], answer);
        }
        storeSession(c.lifetime);
        auth = std::make_unique<SupabaseAuth>(*config, &network, vault());
        auth->setClock([this] { return clock; });
        EXPECT_EQ(awaitTask(auth->checkSession()), c.expected);
        EXPECT_EQ(backend.requests().size(), c.requests);
    }

    auth->signOut();
    EXPECT_EQ(awaitTask(auth->checkSession()), Check::gone) << "no session at all";
}

TEST_F(SupabaseAuthSessionCheckTest, AnUnreachableServiceCannotTell)
{
    storeSession(3600s);
    auth = std::make_unique<SupabaseAuth>(refusingConfig(), &network, vault());
    EXPECT_EQ(awaitTask(auth->checkSession()), Check::unknown);
}

} // namespace
