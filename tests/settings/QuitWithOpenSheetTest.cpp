// Issue 15: a quit request ends the application even while the recovery-key sheet, which
// turns down the user's own close and Escape, is on screen.
#include "app/QuitSignals.h"
#include "settings/RecoveryKeySheet.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <functional>

#include <gtest/gtest.h>

using namespace ferrow;

TEST(QuitWithOpenSheet, SignalsAndTheTraysQuitEndTheEventLoop)
{
    const struct {
        const char *name;
        std::function<void()> request;
    } requests[] = {
        {"SIGTERM", [] { std::raise(SIGTERM); }},
        {"SIGHUP (the session ending)", [] { std::raise(SIGHUP); }},
        {"the tray's Quit", [] { QCoreApplication::quit(); }},
    };
    for (const auto &[name, request] : requests) {
        SCOPED_TRACE(name);
        QuitSignals quitSignals;
        QWidget settings;
        settings.show();
        RecoveryKeySheet sheet(QStringLiteral("ABCD-EFGH"), [](const QString &) {}, [] {}, &settings);
        sheet.show();
        ASSERT_FALSE(sheet.close()) << "the user's own close is still refused";

        QTimer::singleShot(0, request);
        // Only a guard so a dropped request fails the test instead of hanging it.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        guard.start(5000);
        EXPECT_EQ(QCoreApplication::exec(), 0) << "the quit request was dropped";
    }
}
