/*
 * Checks the HTTP side of LocalBackend by sending raw requests through `exchange` and
 * `httpRequest` and comparing the answers with what was scripted. The tests cover answers queued
 * per method and path, the recorded request with its raw and decoded query, the anon-key check,
 * refusal of unscripted requests, the scripted connection faults, keep-alive, and the body-size
 * and parse limits. Each test starts its own backend in SetUp and scripts it before sending
 * anything.
 */
#include "HttpProbe.h"

#include "LocalBackend.h"

#include <gtest/gtest.h>

using namespace ferrow::service;
using ferrow::test::exchange;
using ferrow::test::httpRequest;

namespace {

class ScriptedBackendTest : public ::testing::Test {
protected:
    void SetUp() override { port = backend.start(); }
    LocalBackend backend;
    quint16 port = 0;
};

TEST_F(ScriptedBackendTest, QueuedAnswersPlayInOrderAndTheLastOneStays)
{
    // Two answers are queued for one route; the three requests below get the first, then the
    // second, and then the second again, because the last answer stays.
    backend.script("POST", "/auth/v1/token", ScriptedAnswer::json(500, R"({"msg":"first"})"));
    backend.script("POST", "/auth/v1/token", ScriptedAnswer::json(200, R"({"ok":true})"));

    const QList<std::pair<int, QByteArray>> expected{
        {500, R"({"msg":"first"})"}, {200, R"({"ok":true})"}, {200, R"({"ok":true})"}};
    for (const auto &[status, body] : expected) {
        // The query string is added here but does not affect which script answers; matching is by
        // method and path.
        const auto answer = exchange(port, httpRequest("POST", "/auth/v1/token?grant_type=password", "{}"));
        EXPECT_EQ(answer.status, status);
        EXPECT_EQ(answer.body, body);
    }
    // Scripted requests leave no violations behind.
    EXPECT_TRUE(backend.violations().isEmpty());
}

TEST_F(ScriptedBackendTest, RecordsTheRawQueryAndDecodesItLikeAForm)
{
    backend.script("GET", "/rest/v1/items", ScriptedAnswer::json(200, "[]"));
    // The query holds an encoded `+` (%2B), a literal `+` standing for a space, an encoded `&`,
    // and a `;` used as a separator, each checked below.
    exchange(port, httpRequest("GET", "/rest/v1/items?updated_at=gt.2024-05-01T12:00:00%2B05:30&x=a+b%26c;y=%3B", {},
                               {"apikey: ferrow-local-anon-key", "Authorization: Bearer t0"}));

    const auto requests = backend.requests();
    ASSERT_EQ(requests.size(), 1);
    const HttpRequest &request = requests.first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/rest/v1/items");
    // The raw query is kept exactly as sent, undecoded.
    EXPECT_EQ(request.rawQuery, "updated_at=gt.2024-05-01T12:00:00%2B05:30&x=a+b%26c;y=%3B");
    EXPECT_EQ(request.queryValue(u"updated_at"), QStringLiteral("gt.2024-05-01T12:00:00+05:30"));
    EXPECT_EQ(request.queryValue(u"x"), QStringLiteral("a b&c"));
    // The hosted REST layer separates items at ";" as well as at "&".
    EXPECT_EQ(request.queryValue(u"y"), QStringLiteral(";"));
    // The header name is looked up in lower case while the request sent `Authorization`.
    EXPECT_EQ(request.header("authorization"), "Bearer t0");
}

TEST_F(ScriptedBackendTest, RefusesMissingOrWrongAnonKeyBeforeAnyScript)
{
    backend.script("POST", "/functions/v1/delete-account", ScriptedAnswer::json(200, "{}"));
    // The last key is the right key minus its final character, so a prefix of the anon key is
    // refused too.
    const QList<std::pair<QList<QByteArray>, QByteArray>> cases{
        {{}, "No API key found in request"},
        {{"apikey: wrong-key"}, "Invalid API key"},
        {{"apikey: ferrow-local-anon-ke"}, "Invalid API key"},
    };
    for (const auto &[headers, message] : cases) {
        const auto answer = exchange(port, httpRequest("POST", "/functions/v1/delete-account", "{}", headers));
        EXPECT_EQ(answer.status, 401);
        EXPECT_TRUE(answer.body.contains(message)) << answer.body.constData();
    }
    // All three refused requests are still recorded.
    EXPECT_EQ(backend.requests().size(), 3);
}

TEST_F(ScriptedBackendTest, UnscriptedRequestIsRefusedAndRecordedAsViolation)
{
    const auto answer = exchange(port, httpRequest("DELETE", "/rest/v1/items?id=eq.1"));
    // With nothing scripted for DELETE the answer is 404, and the request shows up in
    // `violations`.
    EXPECT_EQ(answer.status, 404);
    const auto violations = backend.violations();
    ASSERT_EQ(violations.size(), 1);
    EXPECT_EQ(violations.first().request.method, "DELETE");
}

TEST_F(ScriptedBackendTest, FaultsBreakTheConnectionAsScripted)
{
    using Action = ScriptedAnswer::Action;
    backend.script("POST", "/closed", ScriptedAnswer::fault(Action::CloseBeforeResponse));
    backend.script("POST", "/garbage", ScriptedAnswer::fault(Action::Garbage));
    backend.script("POST", "/truncated", ScriptedAnswer::fault(Action::CloseAfterHeaders));
    backend.script("POST", "/hang", ScriptedAnswer::fault(Action::Hang));

    const auto closed = exchange(port, httpRequest("POST", "/closed"));
    // CloseBeforeResponse sends no bytes at all.
    EXPECT_TRUE(closed.raw.isEmpty());

    const auto garbage = exchange(port, httpRequest("POST", "/garbage"));
    EXPECT_FALSE(garbage.raw.isEmpty());
    // Garbage sends bytes, but no status line can be parsed from them, so the status reads 0.
    EXPECT_EQ(garbage.status, 0);

    const auto truncated = exchange(port, httpRequest("POST", "/truncated"));
    // CloseAfterHeaders delivers a 200 status and then cuts off, leaving the body short.
    EXPECT_EQ(truncated.status, 200);
    EXPECT_LT(truncated.body.size(), 1000);

    const auto hung = exchange(port, httpRequest("POST", "/hang"), 200);
    EXPECT_TRUE(hung.raw.isEmpty());
    // Every faulted request, including the hung one, is recorded.
    EXPECT_EQ(backend.requests().size(), 4);
}

TEST_F(ScriptedBackendTest, KeepAliveServesSeveralRequestsOnOneConnectionAndRejectsOversizedBodies)
{
    backend.script("GET", "/a", ScriptedAnswer::json(200, "[1]"));
    // Both requests go out in one write; the second asks for Connection: close, so one connection
    // must carry two 200 answers.
    QByteArray twoRequests = "GET /a HTTP/1.1\r\napikey: ferrow-local-anon-key\r\n\r\n"
                             "GET /a HTTP/1.1\r\napikey: ferrow-local-anon-key\r\nConnection: close\r\n\r\n";
    const auto answer = exchange(port, twoRequests);
    EXPECT_EQ(answer.raw.count("HTTP/1.1 200"), 2);

    // A second backend with a 10-byte body limit: an 11-byte body gets 413, and a request line
    // that is not HTTP gets 400.
    BackendOptions options;
    options.maxBodyBytes = 10;
    LocalBackend small(options);
    const quint16 smallPort = small.start();
    EXPECT_EQ(exchange(smallPort, httpRequest("POST", "/a", QByteArray(11, 'x'))).status, 413);
    EXPECT_EQ(exchange(smallPort, "NOT-HTTP\r\n\r\n").status, 400);
}

} // namespace
