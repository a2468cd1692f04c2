#include "ManualScheduler.h"

#include "sync/PushRetry.h"

#include <gtest/gtest.h>

using namespace ferrow;
using namespace ferrow::test;
using namespace std::chrono_literals;

namespace {

const Timestamp sentAt = Timestamp::fromMSecsSinceEpoch(1709622489500);

class PushRetryTest : public ::testing::Test {
protected:
    PushRetryTest() { retry.setTiming(2s, 5s); }

    // Advances to just before `wait` and then onto it: the retry is due exactly then.
    void expectDueAfter(std::chrono::milliseconds wait)
    {
        const int before = due;
        scheduler->advance(wait - 1ms);
        EXPECT_EQ(due, before) << "early";
        scheduler->advance(1ms);
        EXPECT_EQ(due, before + 1);
        EXPECT_EQ(retry.held().size(), 0);
    }

    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    int due = 0;
    PushRetry retry{scheduler, [this] { ++due; }};
    const PushedRow a{QStringLiteral("a"), sentAt};
    const PushedRow b{QStringLiteral("b"), sentAt};
};

TEST_F(PushRetryTest, RowsAPushLeftWaitTwiceAsLongEachTimeUpToTheCapAndAnEditGoesAtOnce)
{
    retry.settle(u"item", {b});
    EXPECT_TRUE(retry.held().contains(u"item", b));
    EXPECT_FALSE(retry.held().contains(u"item", a)) << "confirmed";
    EXPECT_FALSE(retry.held().contains(u"folder", b)) << "another table";
    EXPECT_FALSE(retry.held().contains(u"item", {b.id, sentAt + 1ms})) << "edited since";
    expectDueAfter(2s);

    for (const auto wait : {4s, 5s, 5s}) {
        retry.settle(u"item", {b});
        expectDueAfter(wait);
    }
}

// issue 23: a confirmed push released the rows that waited and started the wait over, so
// a server that confirmed every other row but kept leaving one out had that row sent
// again with every push.
TEST_F(PushRetryTest, ConfirmedPushesLeaveTheWaitAloneAndOnlyACalmAsLongAsTheCapStartsItOver)
{
    retry.settle(u"item", {b});
    retry.settle(u"item", {b}); // a second push before the retry shares its wait
    retry.settle(u"item", {});
    retry.settle(u"folder", {});
    EXPECT_TRUE(retry.held().contains(u"item", b)) << "still waiting";
    expectDueAfter(2s);

    retry.settle(u"item", {}); // confirmed between the retry and its own push
    retry.settle(u"item", {b});
    expectDueAfter(4s);

    scheduler->advance(5s - 1ms);
    retry.settle(u"item", {b});
    expectDueAfter(5s);

    scheduler->advance(5s); // calm as long as the cap
    retry.settle(u"item", {b});
    expectDueAfter(2s);
}

// issue 33: a push the service failed with an error of its own went again with every
// cycle, and one without answer too unless realtime had been heard since such a push, so
// one failing clip kept every later copy from the service, and without realtime a gateway
// failing every answer had every stored row sent again with every copy.
TEST_F(PushRetryTest, AFailedPushHoldsItsRowsAsFarAsTheFailureTellsThatTheyArrived)
{
    const QString timedOut = QStringLiteral("The request timed out.");
    struct Case {
        const char *name;
        BackendFailure failure;
        bool heldAtOnce;
        bool heldTheSecondTime;
    };
    const Case cases[] = {
        {"connection refused", BackendFailure::transport(QStringLiteral("Connection refused"), false), false, false},
        {"no token", BackendFailure::server(400, QStringLiteral("Invalid Refresh Token"), true).unsent(), false, false},
        {"the service's 503", BackendFailure::server(503, QStringLiteral("Database unavailable"), true), false, false},
        {"a time-out after sending", BackendFailure::transport(timedOut), false, true},
        {"a gateway's 502 page", BackendFailure::server(502, QStringLiteral("Request failed (HTTP 502)."), false),
         false, true},
        {"the service's 500", BackendFailure::server(500, QStringLiteral("statement timeout"), true), true, true},
        {"the service's 409", BackendFailure::server(409, QStringLiteral("duplicate key"), true), true, true},
        {"a success it could not read", BackendFailure::server(200, QStringLiteral("unreadable"), false), true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PushRetry fresh(scheduler, [] {});
        fresh.setTiming(2s, 5s);
        fresh.failed(u"item", {a}, c.failure);
        EXPECT_EQ(fresh.held().contains(u"item", a), c.heldAtOnce);
        fresh.failed(u"item", {a}, c.failure);
        EXPECT_EQ(fresh.held().contains(u"item", a), c.heldTheSecondTime);
    }
}

TEST_F(PushRetryTest, RowsOfAPushWithoutAnswerGoOnceMoreThenWaitUntilAnAnswer)
{
    const BackendFailure unanswered = BackendFailure::transport(QStringLiteral("The request timed out."));
    retry.failed(u"item", {a}, unanswered);
    EXPECT_EQ(retry.held().size(), 0) << "once more with the next cycle";
    EXPECT_EQ(scheduler->pending(), 0) << "no retry armed";

    retry.failed(u"item", {a, b}, unanswered);
    EXPECT_TRUE(retry.held().contains(u"item", a));
    EXPECT_FALSE(retry.held().contains(u"item", b)) << "its first time";
    expectDueAfter(2s);
    EXPECT_TRUE(retry.retrying().contains(u"item", a)) << "until a push carries it";
    retry.sending(u"item", {a, b});
    EXPECT_EQ(retry.retrying().size(), 0);

    // Its retry goes without answer too: no second chance, and the wait grows.
    retry.failed(u"item", {a, b}, unanswered);
    EXPECT_TRUE(retry.held().contains(u"item", a));
    EXPECT_TRUE(retry.held().contains(u"item", b));
    expectDueAfter(4s);

    // An edit since, or the same id in the other table, is another row.
    const PushedRow edited{a.id, sentAt + 1ms};
    retry.failed(u"item", {edited}, unanswered);
    retry.failed(u"folder", {a}, unanswered);
    EXPECT_EQ(retry.held().size(), 0);

    // An answer and another account each start a row afresh.
    retry.settle(u"item", {}, {edited});
    retry.failed(u"item", {edited}, unanswered);
    EXPECT_EQ(retry.held().size(), 0);
    retry.reset();
    retry.failed(u"item", {b}, unanswered);
    EXPECT_EQ(retry.held().size(), 0);
}

} // namespace
