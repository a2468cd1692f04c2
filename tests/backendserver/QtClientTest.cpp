// The client reaches the service through QNetworkAccessManager; these pin down how the injected
// faults look from there, since the client's error tests rely on it.
#include "LocalBackend.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace ferrow::service;

namespace {

class QtClientTest : public ::testing::Test {
protected:
    // Each test gets a fresh LocalBackend on its own port; `manager` is declared after `backend`,
    // so it is destroyed first when the fixture goes away.
    void SetUp() override { port = backend.start(); }

    // Targets the backend's base URL with only the path replaced, adds the backend's own anon key
    // as `apikey` and a JSON content type; the caller owns the reply through the returned pointer.
    std::unique_ptr<QNetworkReply> post(const QString &path, const QByteArray &body)
    {
        QUrl url = backend.baseUrl();
        url.setPath(path);
        QNetworkRequest request(url);
        request.setRawHeader("apikey", backend.anonKey().toUtf8());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        return std::unique_ptr<QNetworkReply>(manager.post(request, body));
    }

    static bool finishes(QNetworkReply &reply, int timeoutMs = 5000)
    {
        // Runs the event loop until the reply finishes; returns false if `timeoutMs` passes first,
        // which callers turn into a fatal assertion.
        return QTest::qWaitFor([&] { return reply.isFinished(); }, timeoutMs);
    }

    LocalBackend backend;
    QNetworkAccessManager manager;
    quint16 port = 0;
};

TEST_F(QtClientTest, AnswersAndFaultsAsSeenByQNetworkAccessManager)
{
    using Action = ScriptedAnswer::Action;
    // One scripted answer per path, with the error code and HTTP status QNetworkAccessManager is
    // expected to report for it.
    struct Case {
        const char *path;
        ScriptedAnswer answer;
        QNetworkReply::NetworkError error;
        int status; // 0: no HTTP status
    };
    // A 401 with a Bearer challenge is what makes the reply report AuthenticationRequiredError
    // rather than a plain HTTP error.
    ScriptedAnswer bearer = ScriptedAnswer::json(401, {});
    bearer.headers.emplaceBack("WWW-Authenticate", "Bearer error=\"invalid_token\"");
    // The truncated case still reports status 200 because the headers arrived before the
    // connection closed, while the closed case never got a status line and so reads 0.
    const QList<Case> cases{
        {"/ok", ScriptedAnswer::json(201, R"({"a":1})"), QNetworkReply::NoError, 201},
        {"/server-error", ScriptedAnswer::json(500, R"({"msg":"x"})"), QNetworkReply::InternalServerError, 500},
        {"/unauthorized", bearer, QNetworkReply::AuthenticationRequiredError, 401},
        {"/closed", ScriptedAnswer::fault(Action::CloseBeforeResponse), QNetworkReply::RemoteHostClosedError, 0},
        {"/truncated", ScriptedAnswer::fault(Action::CloseAfterHeaders), QNetworkReply::RemoteHostClosedError, 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // Each case uses its own path, so one answer's script never serves another case's request.
        backend.script("POST", c.path, c.answer);
        auto reply = post(QString::fromLatin1(c.path), "{}");
        ASSERT_TRUE(finishes(*reply));
        EXPECT_EQ(reply->error(), c.error) << reply->errorString().toStdString();
        // A missing status attribute converts to 0, which is exactly the "no HTTP status" marker
        // in the table.
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), c.status);
    }

    // Only "some error" is pinned for garbage, since the exact code QNetworkAccessManager picks is
    // not asserted.
    backend.script("POST", "/garbage", ScriptedAnswer::fault(Action::Garbage));
    auto garbage = post(QStringLiteral("/garbage"), "{}");
    ASSERT_TRUE(finishes(*garbage));
    EXPECT_NE(garbage->error(), QNetworkReply::NoError);
}

TEST_F(QtClientTest, HungAndDelayedAnswers)
{
    ScriptedAnswer late = ScriptedAnswer::json(200, "{}");
    late.delay = std::chrono::milliseconds(50);
    backend.script("POST", "/late", late);
    backend.script("POST", "/hang", ScriptedAnswer::fault(ScriptedAnswer::Action::Hang));

    // The hung request is sent first, so this checks that the delayed answer still finishes while
    // the other request stays open.
    auto hung = post(QStringLiteral("/hang"), "{}");
    auto delayed = post(QStringLiteral("/late"), "{}");
    ASSERT_TRUE(finishes(*delayed));
    EXPECT_EQ(delayed->error(), QNetworkReply::NoError);
    // The hung request travels on its own connection, so it may reach the service after the
    // delayed answer is out; it is received, just never answered.
    EXPECT_TRUE(QTest::qWaitFor([&] { return backend.requests().size() == 2; }, 5000));
    EXPECT_FALSE(hung->isFinished());
    // Ends the still-pending reply before the fixture and backend are torn down.
    hung->abort();
}

TEST_F(QtClientTest, LargeBodiesArriveWhole)
{
    backend.script("POST", "/rest/v1/items", ScriptedAnswer::json(201, {}));
    // 8 MiB of payload; the wait is raised to 20 seconds for it.
    QByteArray body(8 * 1024 * 1024, 'x');
    auto reply = post(QStringLiteral("/rest/v1/items"), body);
    ASSERT_TRUE(finishes(*reply, 20000));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    // Comparing the recorded body size with the sent one shows the backend received the whole
    // body, not just its first chunk.
    EXPECT_EQ(backend.requests().last().body.size(), body.size());
}

} // namespace
