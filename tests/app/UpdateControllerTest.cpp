/*
 * Tests UpdateController over a FakeUpdater. canCheckForUpdates stays false until the updater's
 * value arrives through the event loop, then follows it. automaticallyChecks is read once from the
 * updater and written back with one change notification.
 */
#include "app/UpdateController.h"

#include "platform/FakeUpdater.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace ferrow;

TEST(UpdateController, CanCheckFollowsTheUpdaterFromTheFirstDelivery)
{
    FakeUpdater updater;
    updater.setCanCheckForUpdates(true);
    UpdateController updates(updater);
    EXPECT_FALSE(updates.canCheckForUpdates()) << "disabled until the first value is delivered";
    // Delivers the queued first value.
    QCoreApplication::processEvents();
    EXPECT_TRUE(updates.canCheckForUpdates());

    updater.setCanCheckForUpdates(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(updates.canCheckForUpdates());
    updates.checkForUpdates();
    // The request is dropped while checking is off, so the updater counts no check.
    EXPECT_EQ(updater.checkCount(), 0);
}

TEST(UpdateController, AutomaticChecksAreReadOnceAndWrittenThrough)
{
    FakeUpdater updater;
    updater.setAutomaticallyChecks(false);
    UpdateController updates(updater);
    EXPECT_FALSE(updates.automaticallyChecks());
    QSignalSpy spy(&updates, &UpdateController::automaticallyChecksChanged);
    updates.setAutomaticallyChecks(true);
    EXPECT_TRUE(updater.automaticallyChecks());
    // One emission for one assignment.
    EXPECT_EQ(spy.count(), 1);
}
