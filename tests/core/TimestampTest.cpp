/*
 * Checks that Timestamp keeps milliseconds through a UTC QDateTime and that it adds, subtracts and
 * orders in milliseconds, for example 1000 ms minus 1 s gives epoch 0.
 */
#include "support/Timestamp.h"

#include <gtest/gtest.h>

using namespace ferrow;
using namespace std::chrono_literals;

TEST(Timestamp, RoundTripsThroughDateTimeAtMillisecondPrecision)
{
    const auto t = Timestamp::fromMSecsSinceEpoch(1'700'000'000'123);
    EXPECT_EQ(Timestamp::fromDateTime(t.toDateTime()), t);
    EXPECT_EQ(t.toDateTime().timeSpec(), Qt::UTC);
}

TEST(Timestamp, ArithmeticAndOrderingUseMilliseconds)
{
    const auto t = Timestamp::fromMSecsSinceEpoch(1000);
    EXPECT_LT(t, t + 1ms);
    EXPECT_EQ((t + 5s) - t, 5000ms);
    EXPECT_EQ((t - 1s).toMSecsSinceEpoch(), 0);
}
