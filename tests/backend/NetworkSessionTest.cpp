// The session sends on a thread of its own; what its callers see must not change.
#include "BackendClientFixture.h"

#include <QTest>
#include <QThread>

using namespace ferrow;
using namespace ferrow::test;
using namespace std::chrono_literals;
using service::ScriptedAnswer;

namespace {

using NetworkSessionTest = BackendClientFixture;

NetworkSession::Request request(const SupabaseConfig &config, const QString &path, std::optional<QByteArray> body = {})
{
    NetworkSession::Request r;
    r.method = body ? "POST" : "GET";
    r.url = config.appending(path);
    r.headers = {{"apikey", config.anonKey().toUtf8()}};
    r.body = std::move(body);
    return r;
}

// Answers arrive on the caller's thread with their bodies whole, also for bodies of
// megabytes, and several requests sent at once are all answered.
TEST_F(NetworkSessionTest, AnswersComeBackWholeOnTheCallersThread)
{
    const QByteArray large = '[' + QByteArray(6 * 1024 * 1024, ' ') + ']';
    backend.script("GET", "/rest/v1/large", ScriptedAnswer::json(200, large));
    backend.script("POST", "/rest/v1/echo", ScriptedAnswer::json(201, "[]"));
    QThread *const caller = QThread::currentThread();
    const auto check = [&](QCoro::Task<NetworkSession::Response> task, int status, qsizetype bytes) {
        const NetworkSession::Response response = awaitTask(std::move(task));
        EXPECT_EQ(QThread::currentThread(), caller);
        EXPECT_EQ(response.status, status);
        EXPECT_EQ(response.body.size(), bytes);
    };
    auto first = network.send(request(*config, QStringLiteral("rest/v1/large")));
    auto second = network.send(request(*config, QStringLiteral("rest/v1/echo"), QByteArray(5 * 1024 * 1024, 'x')));
    check(std::move(first), 200, large.size());
    check(std::move(second), 201, 2);
    EXPECT_EQ(requestsTo("/rest/v1/echo").value(0).body.size(), 5 * 1024 * 1024);
}

// A session destroyed while a request waits for its answer lets the waiting caller go on
// with a transport error instead of leaving it suspended for ever.
TEST_F(NetworkSessionTest, DestroyingTheSessionFailsTheRequestsInFlight)
{
    backend.script("GET", "/rest/v1/never", ScriptedAnswer::fault(ScriptedAnswer::Action::Hang));
    auto session = std::make_unique<NetworkSession>();
    auto pending = session->send(request(*config, QStringLiteral("rest/v1/never")));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !requestsTo("/rest/v1/never").isEmpty(); }, 5000));
    session.reset();
    try {
        awaitTask(std::move(pending), 5s);
        ADD_FAILURE() << "a request of a destroyed session cannot succeed";
    } catch (const NetworkSession::TransportError &) {
    }
}

} // namespace
