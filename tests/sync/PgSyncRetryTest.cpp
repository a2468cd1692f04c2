// Pushes the server stored but did not confirm: the answer leaves the rows out, cannot be
// read, or never comes back whole. The server announces every stored row, so the pushing
// device hears its own push back at once; that echo must not send the same rows again.
#include "SyncServiceFixture.h"

using namespace ferrow;
using namespace ferrow::test;
using namespace std::chrono_literals;

namespace {

using PgSyncRetryTest = SyncServiceFixture;

// Lets `span` of virtual time pass in small steps, with both devices' cycles run out at each.
void runFor(ManualScheduler &scheduler, std::chrono::milliseconds span, SyncDevice &a, SyncDevice &b)
{
    for (auto passed = 0ms; passed < span; passed += 500ms) {
        scheduler.advance(500ms);
        a.settle();
        b.settle();
    }
}

// issue 23: each of these answers to a push the server had stored made both devices loop
// at network speed, hundreds of pushes in seconds.
TEST_F(PgSyncRetryTest, RowsAPushLeftUnconfirmedGoAgainOnABackoffNotOnTheirOwnEcho)
{
    struct Answer {
        const char *name;
        std::function<void(NetworkSession::Response &)> rewrite;
    };
    const Answer answers[] = {
        {"an empty list", [](NetworkSession::Response &r) { r.body = "[]"; }},
        {"an empty body", [](NetworkSession::Response &r) { r.body.clear(); }},
        {"other ids", [](NetworkSession::Response &r) {
             r.body = R"([{"id":"00000000-0000-4000-8000-000000000000","updated_at":"2024-03-05T07:08:09.000Z"}])";
         }},
        {"unreadable JSON", [](NetworkSession::Response &r) { r.body = "[{\"id\":"; }},
        {"a gateway's 502", [](NetworkSession::Response &r) {
             r.status = 502;
             r.body = "<html><body>Bad Gateway</body></html>";
         }},
        {"a time-out after the commit", [](NetworkSession::Response &) {
             throw NetworkSession::TransportError(NetworkSession::TransportError::Kind::TimedOut,
                                                  QStringLiteral("The request timed out."));
         }},
    };
    auto [a, b] = pair();
    for (const Answer &answer : answers) {
        SCOPED_TRACE(answer.name);
        a->network().onAnswer = [&answer](const NetworkSession::Request &request, NetworkSession::Response &response) {
            if (GatedNetwork::restRequest("POST", QStringLiteral("items"))(request))
                answer.rewrite(response);
        };
        a->network().clearSent();
        b->network().clearSent();
        const QString text = secret(QStringLiteral("stored but not confirmed: %1").arg(QLatin1String(answer.name)));
        a->copy(text);
        debounce();
        runFor(*scheduler, 60s, *a, *b);

        EXPECT_GE(a->network().sent().count(QStringLiteral("POST items")), 1);
        EXPECT_LE(a->network().sent().count(QStringLiteral("POST items")), 5);
        EXPECT_LE(b->network().sent().size(), 20);

        // The server answers properly again: everything converges.
        a->network().onAnswer = nullptr;
        runFor(*scheduler, 2min, *a, *b);
        EXPECT_TRUE(a->items().dirtyItems(100).isEmpty());
        EXPECT_TRUE(b->live(text));
        EXPECT_EQ(serverCount("deleted_at IS NULL"), b->liveTexts().size());
    }
}

} // namespace
