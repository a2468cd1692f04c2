// The first-run guide in the real application on a real X server: shown at the first
// launch only, driven by keys as a user drives it. Runs under xvfb-run.
#include "support/RealApp.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>

using namespace ferrow;

namespace {

using test::waitUntil;

using namespace std::chrono_literals;

class OnboardingX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        environment = test::privateAppEnvironment(dir.path());
    }

    void TearDown() override { stopApp(); }

    void startApp(const QStringList &arguments = {})
    {
        app = std::make_unique<QProcess>();
        app->setProcessEnvironment(environment);
        app->start(QStringLiteral(FERROW_APP_EXECUTABLE), arguments);
        ASSERT_TRUE(waitUntil([&] {
            log += app->readAllStandardError();
            return log.contains("Ferrow launched");
        })) << log.toStdString();
    }

    // Quits as the session would (SIGTERM), so the next start finds no running copy.
    void stopApp()
    {
        if (!app || app->state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(app->processId()), SIGTERM);
        if (!app->waitForFinished(5000)) {
            app->kill();
            app->waitForFinished(2000);
        }
    }

    QString xdotool(const QStringList &arguments)
    {
        return test::toolOutput(environment, QStringLiteral("xdotool"), arguments);
    }

    // The application's visible windows of the given size, as "WIDTHxHEIGHT".
    QStringList visibleWindows(const QString &size)
    {
        QStringList found;
        const QString ids = xdotool({"search", "--onlyvisible", "--pid", QString::number(app->processId())});
        for (const QString &id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (xdotool({"getwindowgeometry", id}).contains(QStringLiteral("Geometry: ") + size))
                found.append(id);
        }
        return found;
    }
    bool guideVisible() { return !visibleWindows(QStringLiteral("560x420")).isEmpty(); }
    // Keys reach the guide only once it holds the keyboard; on a loaded X server that can
    // be well after it shows, and a key sent before then is lost.
    bool guideHasKeyboard()
    {
        return visibleWindows(QStringLiteral("560x420")).contains(xdotool({"getwindowfocus"}));
    }

    bool firstRunRecorded() const
    {
        QFile ini(dir.filePath("config/Ferrow/ferrow.ini"));
        return ini.open(QIODevice::ReadOnly) && ini.readAll().contains("ferrow.hasCompletedFirstRun.v1=true");
    }

    void press(const QString &key, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            xdotool({"key", key});
    }

    test::TempDir dir;
    QProcessEnvironment environment;
    std::unique_ptr<QProcess> app;
    QByteArray log;
};

} // namespace

TEST_F(OnboardingX11Test, TheGuideShowsAtTheFirstLaunchOnly)
{
    startApp();
    ASSERT_TRUE(waitUntil([&] { return guideVisible(); })) << log.toStdString();
    // "Next" three times, then "Start using Tavrin". A loaded X server can drop a key sent
    // while the guide is still taking the keyboard, so press until it is finished.
    const auto finished = [&] { return firstRunRecorded() && !guideVisible(); };
    for (int i = 0; i < 12 && !finished(); ++i) {
        press(QStringLiteral("Return"));
        waitUntil(finished, 300ms);
    }
    ASSERT_TRUE(finished());
    stopApp();

    // The guide would be shown during the launch, before the panel opens 0.3 s later.
    startApp({QStringLiteral("-ferrowOpenPanel")});
    ASSERT_TRUE(waitUntil([&] { return !xdotool({"search", "--onlyvisible", "--name", "Clipboard History"}).isEmpty(); }))
        << log.toStdString();
    EXPECT_FALSE(guideVisible());
}

TEST_F(OnboardingX11Test, OpenSettingsFinishesTheGuideAndOpensSettings)
{
    startApp();
    ASSERT_TRUE(waitUntil([&] { return guideHasKeyboard(); })) << log.toStdString();
    press(QStringLiteral("Return"), 3);
    press(QStringLiteral("Tab")); // "Open Settings", the first button of the last page
    press(QStringLiteral("space"));
    ASSERT_TRUE(waitUntil([&] { return !xdotool({"search", "--onlyvisible", "--name", "Tavrin Settings"}).isEmpty(); }))
        << log.toStdString();
    EXPECT_FALSE(guideVisible());
    EXPECT_TRUE(firstRunRecorded());
}
