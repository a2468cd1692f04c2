// Pushes the server stored but did not confirm: the answer leaves the rows out, cannot be
// read, or never comes back whole. The server announces every stored row, so the pushing
// device hears its own push back at once; that echo must not send the same rows again.
#include "SyncServiceFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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
        // Without an answer the rows may or may not be stored, so they go once more with the
        // next cycle before they wait (issue 33).
        int mostPushes = 5;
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
         }, 7},
        {"a time-out after the commit", [](NetworkSession::Response &) {
             throw NetworkSession::TransportError(NetworkSession::TransportError::Kind::TimedOut,
                                                  QStringLiteral("The request timed out."));
         }, 7},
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
        EXPECT_LE(a->network().sent().count(QStringLiteral("POST items")), answer.mostPushes);
        EXPECT_LE(b->network().sent().size(), 20);

        // The server answers properly again: everything converges.
        a->network().onAnswer = nullptr;
        runFor(*scheduler, 2min, *a, *b);
        EXPECT_TRUE(a->items().dirtyItems(100).isEmpty());
        EXPECT_TRUE(b->live(text));
        EXPECT_EQ(serverCount("deleted_at IS NULL"), b->liveTexts().size());
    }
}

// issue 23: a push the server confirmed released the rows that waited, so a server that
// kept leaving one row out while it confirmed the others had it sent with every copy.
TEST_F(PgSyncRetryTest, ARowTheServerKeepsLeavingOutWaitsWhileOtherCopiesGoAtOnce)
{
    auto [a, b] = pair();
    const QString leftOut = a->copy(secret(QStringLiteral("left out by the server"))).id;
    int sentWithIt = 0;
    a->network().onSend = [&](const NetworkSession::Request &request) {
        if (GatedNetwork::restRequest("POST", QStringLiteral("items"))(request) && request.body
            && request.body->contains(leftOut.toUtf8()))
            ++sentWithIt;
    };
    a->network().onAnswer = [&](const NetworkSession::Request &request, NetworkSession::Response &response) {
        if (!GatedNetwork::restRequest("POST", QStringLiteral("items"))(request))
            return;
        QJsonArray kept;
        for (const QJsonValue row : QJsonDocument::fromJson(response.body).array()) {
            if (row.toObject().value(QStringLiteral("id")).toString() != leftOut)
                kept.append(row);
        }
        response.body = QJsonDocument(kept).toJson(QJsonDocument::Compact);
    };
    // A copy every second for a minute of virtual time.
    QStringList copies;
    for (const qint64 start = scheduler->now(); scheduler->now() - start < 60'000;) {
        copies << secret(QStringLiteral("copy %1").arg(copies.size()));
        a->copy(copies.last());
        debounce();
        runFor(*scheduler, 500ms, *a, *b);
    }
    EXPECT_GE(sentWithIt, 1);
    EXPECT_LE(sentWithIt, 5);
    EXPECT_TRUE(b->live(copies[copies.size() / 2])) << "the other copies went meanwhile";

    a->network().onAnswer = nullptr;
    runFor(*scheduler, 2min, *a, *b);
    EXPECT_TRUE(a->items().dirtyItems(100).isEmpty());
}

} // namespace
