/*
 * Raises SIGTERM and then SIGHUP in the test process and expects QuitSignals to turn them into two
 * quitRequested emissions, in that order, each carrying its signal number.
 */
#include "app/QuitSignals.h"

#include <QSignalSpy>

#include <csignal>

#include <gtest/gtest.h>

using namespace ferrow;

TEST(QuitSignals, TurnsTerminationSignalsIntoAnOrderlyQuit)
{
    QuitSignals signals_;
    ASSERT_TRUE(signals_.isInstalled());
    QSignalSpy spy(&signals_, &QuitSignals::quitRequested);
    std::raise(SIGTERM); // would end the test process without the handler
    std::raise(SIGHUP);
    // The first emission may already be recorded before wait starts, so a count above zero also
    // passes.
    EXPECT_TRUE(spy.wait(2000) || spy.count() > 0);
    // The two signals can be delivered in separate event-loop turns, so wait once more for the
    // second.
    if (spy.count() < 2)
        spy.wait(2000);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy[0][0].toInt(), SIGTERM);
    EXPECT_EQ(spy[1][0].toInt(), SIGHUP);
}
