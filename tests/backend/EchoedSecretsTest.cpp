/*
 * Drives each authenticated call path of the client against a scripted 401 answer whose error text
 * quotes a secret, and checks that the thrown failure replaces every quoted secret with
 * "[hidden]". A stored session close to expiry makes the function and REST calls run the refresh
 * grant first, so a scripted token answer hands out the access token "fresh", which those cases'
 * server texts then quote.
 */
#include "BackendClientFixture.h"

#include "backend/SupabaseREST.h"

#include <functional>

using namespace ferrow;
using namespace ferrow::test;
using namespace std::chrono_literals;
using service::ScriptedAnswer;

namespace {

using EchoedSecretsTest = BackendClientFixture;

} // namespace

// A server that quotes the password or token it was sent must not get it into an error
// text, which the account pane shows and the account log writes.
TEST_F(EchoedSecretsTest, ErrorTextsHideWhatTheRequestCarried)
{
    // The fixture's auth object was built in SetUp before this session existed, so a new one is
    // made over the same store and given the test's clock again.
    storeSession(10s); // due, so the function and REST calls refresh first
    auth = std::make_unique<SupabaseAuth>(*config, &network, vault());
    auth->setClock([this] { return clock; });
    SupabaseREST rest(*config, auth.get(), &network);
    const QString password = QStringLiteral("hunter2-long");

    struct Case {
        const char *name;
        QByteArray method;
        QByteArray path;
        QByteArray answer;
        std::function<QCoro::Task<void>()> call;
        QString expected;
    };
    // The secrets quoted are the sign-in password, the stored refresh token and the access token
    // "fresh" from the scripted refresh; the REST text quotes "fresh" twice and both places must
    // be hidden.
    const Case cases[] = {
        {"sign-in", "POST", "/auth/v1/token", R"({"msg":"Wrong password hunter2-long for you"})",
         [&]() -> QCoro::Task<void> { co_await auth->signIn(QStringLiteral("a@example.com"), password); },
         QStringLiteral("Wrong password [hidden] for you")},
        {"refresh", "POST", "/auth/v1/token", R"({"error_description":"Already used: stored-refresh"})",
         [&]() -> QCoro::Task<void> { co_await auth->validToken(); },
         QStringLiteral("Already used: [hidden]")},
        {"function", "POST", "/functions/v1/delete-account", R"({"message":"Bad JWT fresh"})",
         [&]() -> QCoro::Task<void> { co_await auth->invokeFunction(QStringLiteral("delete-account"), {}); },
         QStringLiteral("Bad JWT [hidden]")},
        {"rest", "GET", "/rest/v1/items", R"({"message":"JWT fresh expired, fresh or not"})",
         [&]() -> QCoro::Task<void> { co_await rest.get(QStringLiteral("items"), {}); },
         QStringLiteral("JWT [hidden] expired, [hidden] or not")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case so that an earlier case's 401 on the token path cannot answer this
        // case's refresh.
        backend.journal().clearScripts();
        backend.script(c.method, c.path, ScriptedAnswer::json(401, c.answer));
        // On the token path the 401 is the answer under test; for other paths the refresh must
        // succeed so the call reaches its own endpoint with "fresh".
        if (c.path != "/auth/v1/token")
            backend.script("POST", "/auth/v1/token", ScriptedAnswer::json(200, sessionAnswer(QStringLiteral("fresh"))));
        try {
            awaitTask(c.call());
            // A call that returns normally fails the case; only a thrown Failure has its text
            // compared.
            ADD_FAILURE() << "expected a failure";
        } catch (const Failure &failure) {
            EXPECT_EQ(failure.description(), c.expected);
        }
    }
}
