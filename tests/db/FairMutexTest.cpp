#include "db/FairMutex.h"

#include <QDeadlineTimer>
#include <QStringList>

#include <gtest/gtest.h>

#include <thread>

using namespace ferrow;

// Issue 22: with a plain mutex the thread that unlocks takes it straight back before a
// waiter wakes, so a worker writing batch after batch kept the main thread waiting through
// many batches. Here the waiter comes first.
TEST(FairMutexTest, AThreadThatLocksAgainRightAfterUnlockingComesAfterTheOneWaiting)
{
    FairMutex mutex;
    QStringList order; // written under the mutex
    mutex.lock();
    std::thread waiter([&] {
        mutex.lock();
        order << QStringLiteral("waiter");
        mutex.unlock();
    });
    QDeadlineTimer deadline(std::chrono::seconds(10));
    while (mutex.waiting() == 0 && !deadline.hasExpired())
        std::this_thread::yield();
    ASSERT_EQ(mutex.waiting(), 1);

    mutex.unlock();
    mutex.lock(); // straight back, as a loop of batches does
    order << QStringLiteral("holder");
    mutex.unlock();
    waiter.join();
    EXPECT_EQ(order, (QStringList{QStringLiteral("waiter"), QStringLiteral("holder")}));
    EXPECT_EQ(mutex.waiting(), 0);
}
