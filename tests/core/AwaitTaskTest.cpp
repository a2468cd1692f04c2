/*
 * Checks three outcomes of awaitTask: it hands back a coroutine's value, rethrows its exception,
 * and throws TaskTimeout once the deadline passes while recording exactly one test failure. The
 * coroutine that timed out is then given up to 10 s of event loop to finish, so its frame is freed
 * before the test ends.
 */
#include "support/AwaitTask.h"

#include <QCoroTimer>
#include <QTimer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest-spi.h>

#include <memory>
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

// Ends well after the deadline the test gives it, then says so; letting it end frees its
// frame, since QCoro cannot cancel a suspended coroutine.
QCoro::Task<void> endsLate(std::shared_ptr<bool> ended)
{
    QTimer timer;
    timer.start(100ms);
    co_await timer;
    *ended = true;
}

} // namespace

TEST(AwaitTask, ReturnsValueRethrowsFailureAndTimesOut)
{
    EXPECT_EQ(ferrow::test::awaitTask(answerLater()), 42);
    EXPECT_THROW(ferrow::test::awaitTask(failLater()), std::runtime_error);

    auto ended = std::make_shared<bool>(false);
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        // The 20 ms deadline against the 100 ms timer forces the timeout. The fake reporter
        // catches the failure awaitTask records, so that failure does not fail this test.
        EXPECT_THROW(ferrow::test::awaitTask(endsLate(ended), 20ms), ferrow::test::TaskTimeout);
    }
    EXPECT_EQ(failures.size(), 1);
    QDeadlineTimer deadline(10s);
    while (!*ended && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_TRUE(*ended);
}
