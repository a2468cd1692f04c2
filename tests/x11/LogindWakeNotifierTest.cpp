// logind is played on the private session bus of the test run.
#include "platform/LogindWakeNotifier.h"

#include <QDBusMessage>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace ferrow;

TEST(LogindWakeNotifier, WakesOncePerResumeAndNotBeforeSleep)
{
    // A second connection, under its own name, owns the logind service name and sends the signals,
    // while the notifier uses the default session connection.
    QDBusConnection logind = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                           QStringLiteral("fake-logind"));
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));
    LogindWakeNotifier notifier(QDBusConnection::sessionBus());
    ASSERT_TRUE(notifier.isConnected());
    int wakes = 0;
    QObject::connect(&notifier, &WakeNotifier::woke, [&] { ++wakes; });

    // true announces going to sleep and false announces the resume; each true/false pair should
    // count as one wake.
    const auto prepareForSleep = [&](bool start) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForSleep"));
        signal << start;
        ASSERT_TRUE(logind.send(signal));
    };
    prepareForSleep(true);
    prepareForSleep(false);
    // qWaitFor processes events, so the bus delivers the signals during the wait; exactly 1 here
    // and exactly 2 after the next pair shows one wake per resume.
    EXPECT_TRUE(QTest::qWaitFor([&] { return wakes == 1; }, 5000));
    prepareForSleep(true);
    prepareForSleep(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return wakes == 2; }, 5000));

    // Going to sleep wakes nothing: a signal sent after it arrives after any wake it caused.
    QDBusMessage marker = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                     QStringLiteral("org.freedesktop.login1.Manager"),
                                                     QStringLiteral("TestMarker"));
    QTimer markerSeen; // started by the marker; never runs out within the test
    markerSeen.setInterval(std::chrono::hours(1));
    ASSERT_TRUE(QDBusConnection::sessionBus().connect(
        QString(), QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("TestMarker"), &markerSeen, SLOT(start())));
    prepareForSleep(true);
    ASSERT_TRUE(logind.send(marker));
    // Messages from one connection are delivered in the order sent, so once the marker has started
    // the timer, any wake the sleep signal caused would already be counted.
    EXPECT_TRUE(QTest::qWaitFor([&] { return markerSeen.isActive(); }, 5000));
    // Still 2: a sleep signal without its resume added nothing.
    EXPECT_EQ(wakes, 2);

    // Closing the named connection releases the logind name, so a later test on the same bus does
    // not find it still taken.
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind"));
}
