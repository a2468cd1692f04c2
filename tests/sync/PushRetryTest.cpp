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

// issue 29: rows whose push got no answer waited out the backoff too, so clips copied during
// an outage reached the service long after a fresh copy did.
TEST_F(PushRetryTest, RowsOfAPushWithoutAnswerGoAgainAtOnceUnlessTheServiceSpokeUpSinceTheLastSuch)
{
    // An outage: nothing is heard, and every push fails on the way.
    for (int push = 0; push < 3; ++push) {
        retry.failedOnTheWay(u"item", {a, b}, retry.heardCount());
        EXPECT_EQ(retry.held().size(), 0);
    }
    EXPECT_EQ(scheduler->pending(), 0) << "no retry armed";

    // Back: the subscription is confirmed and a push is answered, which ends the outage.
    retry.heardFromService();
    retry.settle(u"item", {});
    retry.failedOnTheWay(u"item", {a}, retry.heardCount());
    EXPECT_EQ(retry.held().size(), 0) << "the first failure after an answer";

    // The service announces the rows it did not answer (its echo, here while the next push is
    // under way): it is there and stores them, so a second push without answer waits.
    const quint64 heardWhenSent = retry.heardCount();
    retry.heardFromService();
    retry.failedOnTheWay(u"item", {a, b}, heardWhenSent);
    EXPECT_TRUE(retry.held().contains(u"item", a));
    expectDueAfter(2s);

    retry.failedOnTheWay(u"item", {a}, retry.heardCount());
    expectDueAfter(4s);

    // Nothing heard since that push: shown to be stored, the row waits all the same (its
    // announcement may come after the retry); a row that never was goes with the next cycle.
    retry.failedOnTheWay(u"item", {a}, retry.heardCount());
    expectDueAfter(5s);
    const PushedRow c{QStringLiteral("c"), sentAt};
    retry.failedOnTheWay(u"item", {c}, retry.heardCount());
    EXPECT_EQ(retry.held().size(), 0);

    // Until the service answers a push again.
    retry.settle(u"folder", {});
    retry.failedOnTheWay(u"item", {a}, retry.heardCount());
    EXPECT_EQ(retry.held().size(), 0);
}

} // namespace
