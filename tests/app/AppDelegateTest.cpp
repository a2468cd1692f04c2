/*
 * Drives the application delegate's launch, wake, session-save and quit paths on the fixture's
 * platform fakes, plus a fake updater, wake notifier and fatal alert. With a null environment the
 * launch ends in the alert and an exit status of 1. The snapshot flag hands the process to the
 * screenshot runner. A real launch wires the tray, panel, onboarding guide, crash reporting and
 * housekeeping. Queued work is awaited with qWaitFor or a signal spy, and tests with an
 * environment stop its monitor before teardown.
 */
#include "AppFixture.h"

#include "app/AppDelegate.h"
#include "app/HistoryPanel.h"
#include "app/HistoryPanelController.h"
#include "app/MenuBarView.h"
#include "app/UpdateController.h"

#include "diagnostics/CrashReporter.h"
#include "diagnostics/FakeCrashSdk.h"
#include "platform/FakeFatalAlert.h"
#include "platform/FakeUpdater.h"
#include "platform/FakeWakeNotifier.h"
#include "support/Brand.h"

#include <QMenu>
#include <QTest>

using namespace ferrow;

namespace {

// Adds the fakes the delegate takes besides the fixture's platform.
class AppDelegateTest : public test::AppFixture {
protected:
    // Built on each call, so every delegate in a test shares the same fakes and their records.
    AppDelegate::Services services() { return AppDelegate::Services{platform(), &updater, &wake, &alert}; }

    FakeUpdater updater;
    FakeWakeNotifier wake;
    FakeFatalAlert alert;
};

} // namespace

TEST_F(AppDelegateTest, WithoutAnEnvironmentTheLaunchEndsInTheFatalAlert)
{
    AppDelegate delegate(services(), views, timings);
    // With no environment, launching returns false instead of starting, and the exit status is set
    // to 1.
    EXPECT_FALSE(delegate.applicationDidFinishLaunching(nullptr, {"tavrin"}));
    EXPECT_EQ(delegate.exitStatus(), 1);
    ASSERT_EQ(alert.presented().size(), 1);
    // The message names the database failure; the details below must not point at a Library path.
    EXPECT_EQ(alert.presented()[0].message, "Tavrin could not open its database");
    EXPECT_TRUE(alert.presented()[0].informativeText.contains("Ferrow")) << "names the data folder";
    EXPECT_FALSE(alert.presented()[0].informativeText.contains("Library"));
    // The tray still appears, with a two-entry menu whose first entry reports the failed start.
    const QList<QAction *> menu = delegate.tray()->menu()->actions();
    ASSERT_EQ(menu.size(), 2);
    EXPECT_EQ(menu[0]->text(), "Tavrin failed to start");
    delegate.applicationWillTerminate(); // the quit path runs nothing without an environment
}

TEST_F(AppDelegateTest, TheScreenshotModeRunsAloneAndItsStatusEndsTheProcess)
{
    // The screenshot runner's status becomes the process's exit status: 3 here.
    views.screenshotStatus = 3;
    AppDelegate delegate(services(), views, timings);
    EXPECT_FALSE(delegate.applicationDidFinishLaunching(nullptr, {"tavrin", "-ferrowSnapshot", "/tmp/shots"}));
    EXPECT_EQ(delegate.exitStatus(), 3);
    // The folder after the flag is handed to the runner.
    EXPECT_EQ(views.screenshotFolders, QStringList{"/tmp/shots"});
    EXPECT_EQ(delegate.tray(), nullptr) << "no tray and no alert in the screenshot mode";
    EXPECT_TRUE(alert.presented().isEmpty());

    // Without a folder the mode reports its usage error instead of a database alert.
    AppDelegate bare(services(), views, timings);
    EXPECT_FALSE(bare.applicationDidFinishLaunching(nullptr, {"tavrin", "-ferrowSnapshot"}));
    // views is shared by both delegates, so the folders accumulate; a missing folder arrives as an
    // empty string.
    EXPECT_EQ(views.screenshotFolders, (QStringList{"/tmp/shots", ""}));
    EXPECT_EQ(bare.tray(), nullptr);
    EXPECT_TRUE(alert.presented().isEmpty());
}

TEST_F(AppDelegateTest, LaunchWiresPanelUpdaterWakeAndOnboarding)
{
    AppEnvironment &env = environment();
    AppDelegate delegate(services(), views, timings);
    ASSERT_TRUE(delegate.applicationDidFinishLaunching(&env, {"tavrin", "-ferrowOpenPanel"}));
    // The delegate's update controller is the one the environment publishes.
    EXPECT_EQ(env.updates(), delegate.updates());
    EXPECT_TRUE(env.monitor().isRunning());
    EXPECT_EQ(views.onboardingWindows, 1) << "the first run opens onboarding";
    ASSERT_TRUE(delegate.onboardingWindow() && delegate.onboardingWindow()->isVisible());
    // Completing the guide marks the first run done in the settings.
    views.finishOnboarding();
    EXPECT_TRUE(env.settings().hasCompletedFirstRun());
    // The guide's window is released later, so the check polls for up to two seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return delegate.onboardingWindow() == nullptr; }, 2000))
        << "a finished guide gives its window back";
    EXPECT_TRUE(QTest::qWaitFor([&] { return delegate.panelController()->panel() != nullptr; }, 2000))
        << "-ferrowOpenPanel opens the panel shortly after launch";
    EXPECT_TRUE(delegate.panelController()->panel()->isVisible());

    // Two wakes must reach the account twice; the calls arrive through queued work, hence the
    // wait.
    wake.simulateWake();
    wake.simulateWake();
    EXPECT_TRUE(QTest::qWaitFor([&] { return backendFakes.account->callCount(u"appBecameActive") == 2; }, 2000))
        << "each wake asks the account once";

    // Revoking input access and then activating the app refreshes the environment's accessibility
    // flag.
    input.setGranted(false);
    delegate.applicationDidBecomeActive();
    EXPECT_FALSE(env.accessibilityGranted());

    // The delegate wires the environment's hidePanel to the real panel.
    env.hidePanel();
    EXPECT_FALSE(delegate.panelController()->panel()->isVisible());
    env.monitor().stop();
}

// The first-run guide, centred on the screen, showed the lower edge of its frame as a
// strip below the panel opened over it; it now lies wholly behind the panel.
TEST_F(AppDelegateTest, APanelOpenedOverTheFirstRunGuideHidesItWhole)
{
    AppEnvironment &env = environment();
    AppDelegate delegate(services(), views, timings);
    ASSERT_TRUE(delegate.applicationDidFinishLaunching(&env, {"tavrin", "-ferrowOpenPanel"}));
    // The panel opens shortly after launch, so the test waits for it before reading geometry.
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.panelController()->panel() != nullptr; }, 2000));
    const QRect panel = delegate.panelController()->panel()->frameGeometry();
    const QRect guide = delegate.onboardingWindow()->frameGeometry();
    // Centred on the panel, the guide (560 by 420) leaves room all round for the frame a
    // window manager adds.
    EXPECT_EQ(guide.center(), panel.center());
    // Full containment, not only a shared centre, keeps every edge of the guide's frame behind the
    // panel.
    EXPECT_TRUE(panel.contains(guide));
    env.monitor().stop();
}

TEST_F(AppDelegateTest, CrashReportingFollowsTheSettingOncePerChange)
{
    qputenv("FERROW_CRASH_REPORT_URL", "https://key@crash.example.invalid/1"); // read at the first start
    FakeCrashSdk crashReports; // records, sends nothing
    // A static hook that points at this local fake until it is reset at the end.
    CrashReporter::setSdk(&crashReports);
    AppEnvironment &env = environment();
    // Turned on before launch, so the launch itself must start reporting.
    env.settings().setCrashReporting(true);
    AppDelegate delegate(services(), views, timings);
    ASSERT_TRUE(delegate.applicationDidFinishLaunching(&env, {"tavrin"}));
    ASSERT_TRUE(CrashReporter::isRunning()) << "on at launch: started at once";
    ASSERT_EQ(crashReports.startedWith.size(), 1);
    const QString version = QCoreApplication::applicationVersion();
    // The release name is the bundle prefix, '@' and the application version, or '0' when no
    // version is set; a version string v gives prefix@v.
    EXPECT_EQ(crashReports.startedWith[0].releaseName,
              Brand::bundlePrefix() + QLatin1Char('@') + (version.isEmpty() ? QStringLiteral("0") : version));

    // Switching off closes the SDK and discards its unsent reports, once each.
    env.settings().setCrashReporting(false);
    EXPECT_FALSE(CrashReporter::isRunning());
    EXPECT_EQ(crashReports.closeCount, 1);
    EXPECT_EQ(crashReports.discardCount, 1) << "turning reporting off drops unsent reports";
    // Two equal assignments make one change, so the SDK starts once more, two starts in all.
    env.settings().setCrashReporting(true);
    env.settings().setCrashReporting(true);
    EXPECT_TRUE(CrashReporter::isRunning());
    EXPECT_EQ(crashReports.startedWith.size(), 2) << "one start per change";
    // Cleared before crashReports is destroyed, so later tests cannot reach it through the hook.
    CrashReporter::setSdk(nullptr);
    env.monitor().stop();
}

TEST_F(AppDelegateTest, QuitPrunesThenSweepsUnreferencedFiles)
{
    AppEnvironment &env = environment();
    // A blob file with no clip row, as a failed capture leaves.
    const QString stray = blobs.write(QByteArray("left by a failed capture"), QStringLiteral("png"));
    AppDelegate delegate(services(), views, timings);
    ASSERT_TRUE(delegate.applicationDidFinishLaunching(&env, {"tavrin"}));
    env.monitor().stop();
    delegate.applicationWillTerminate();
    // The quit path's sweep deletes files that no clip refers to.
    EXPECT_FALSE(blobFiles().contains(stray));
}

// A save asked for by the session manager (a logout that may be cancelled, a checkpoint)
// sweeps as a quit does, but capture and retention go on: "Keep 5" still holds after it.
TEST_F(AppDelegateTest, AfterTheSessionAsksToSaveRetentionKeepsHolding)
{
    // No delay between a change and its retention pass, so the limit is applied right after each
    // copy.
    timings.retentionAfterChange = std::chrono::milliseconds(0);
    AppEnvironment &env = environment();
    env.settings().setRetention(RetentionPolicy::itemCount(5));
    const QString stray = blobs.write(QByteArray("left by a failed capture"), QStringLiteral("png"));
    AppDelegate delegate(services(), views, timings);
    // Spied before launch so the launch's own prune cannot finish unobserved.
    QSignalSpy launchPrune(&env.housekeeping(), &Housekeeping::retentionFinished);
    ASSERT_TRUE(delegate.applicationDidFinishLaunching(&env, {"tavrin"}));
    // Waiting here keeps the launch prune from being mistaken for one caused by the later copies.
    ASSERT_TRUE(launchPrune.wait(5000));

    // commitData() stands for the session manager's save request.
    delegate.commitData();
    EXPECT_FALSE(blobFiles().contains(stray));
    for (int i = 1; i <= 20; ++i)
        copyText(QStringLiteral("copied after the save %1").arg(i));
    // Twenty copies under Keep 5 settle at five clips; a failure prints the count.
    EXPECT_TRUE(QTest::qWaitFor([&] { return items().count() == 5; }, 5000)) << items().count();
    EXPECT_EQ(items().recent(1).front().text, "copied after the save 20");
    env.monitor().stop();
}

TEST_F(AppDelegateTest, TrayMenuPausesResumesAndClears)
{
    captureTexts({QStringLiteral("keep me"), QStringLiteral("drop me")});
    AppEnvironment &env = environment();
    // The oldest clip, "keep me", is pinned so the clear must spare it.
    items().setPinned(true, env.recentItems().back().id);
    AppDelegate delegate(services(), views, timings);
    ASSERT_TRUE(delegate.applicationDidFinishLaunching(&env, {"tavrin"}));
    QMenu *menu = delegate.tray()->menu();
    // Emits aboutToShow() first, as opening the menu would, then triggers the first enabled action
    // whose title matches once any shortcut text after a tab is cut off; it returns whether an
    // action fired.
    const auto choose = [&](const QString &title) {
        Q_EMIT menu->aboutToShow();
        for (QAction *action : menu->actions()) {
            if (action->text().section(QLatin1Char('\t'), 0, 0) == title && action->isEnabled())
                return action->trigger(), true;
        }
        return false;
    };
    // Pausing stops the monitor, and the entry then reads Resume Capture.
    EXPECT_TRUE(choose("Pause Capture"));
    EXPECT_FALSE(env.monitor().isRunning());
    EXPECT_TRUE(choose("Resume Capture")) << "the menu follows the monitor";
    EXPECT_TRUE(env.monitor().isRunning());

    // The second Preferences raises the existing window instead of building another.
    EXPECT_TRUE(choose("Preferences..."));
    EXPECT_TRUE(choose("Preferences..."));
    EXPECT_EQ(views.settingsWindows, 1) << "one Settings window, raised again";
    EXPECT_TRUE(delegate.settingsWindow()->isVisible());

    // Spied before the clear so its sweep signal cannot be missed.
    QSignalSpy cleared(&env.housekeeping(), &Housekeeping::blobGarbageCollected);
    EXPECT_TRUE(choose("Clear History"));
    ASSERT_TRUE(cleared.wait(5000)) << "the clear and its sweep run on the worker";
    ASSERT_TRUE(QTest::qWaitFor([&] { return env.recentItems().size() == 1; }, 5000));
    EXPECT_EQ(env.recentItems().front().text, "keep me");
    // The fake updater starts unable to check, so this entry stays disabled.
    EXPECT_FALSE(choose("Check for Updates\u2026")) << "disabled until the updater says it can check";
    env.monitor().stop();
}
