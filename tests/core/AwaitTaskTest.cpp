#include "support/AwaitTask.h"

#include <QCoroTimer>
#include <QTimer>
#include <gtest/gtest-spi.h>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

QCoro::Task<int> answerLater()
{
    QTimer timer;
    timer.start(1ms);
    co_await timer;
    co_return 42;
}

QCoro::Task<int> failLater()
{
    QTimer timer;
    timer.start(1ms);
    co_await timer;
    throw std::runtime_error("boom");
}

QCoro::Task<void> neverEnds()
{
    QTimer timer;
    timer.start(1h);
    co_await timer;
}

} // namespace

TEST(AwaitTask, ReturnsValueRethrowsFailureAndTimesOut)
{
    EXPECT_EQ(ferrow::test::awaitTask(answerLater()), 42);
    EXPECT_THROW(ferrow::test::awaitTask(failLater()), std::runtime_error);

    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        EXPECT_THROW(ferrow::test::awaitTask(neverEnds(), 20ms), ferrow::test::TaskTimeout);
    }
    EXPECT_EQ(failures.size(), 1);
}
