/*
 * Tests the general settings pane in three groups. Free tests cover the static version-string rule
 * and the notices window. A fixture builds the pane lazily over SettingsFakes, with an optional
 * UpdateController. A second fixture, built on AppFixture, sends the shortcut recorder through the
 * real hotkey manager. Controls are found by object name, so each test depends on the pane naming
 * its widgets as queried here. The lazily made pane reads m_updates only at first use, so a test
 * must reset m_pane before a new controller takes effect.
 */
#include "settings/GeneralPane.h"

#include "SettingsFakes.h"

#include "app/AppFixture.h"
#include "app/HotkeyManager.h"
#include "app/UpdateController.h"
#include "platform/FakeUpdater.h"
#include "settings/FormSection.h"
#include "settings/NoticesWindow.h"

#include <QCheckBox>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace ferrow::test {
namespace {

TEST(GeneralPaneRules, VersionShowsAQuestionMarkForEachMissingPart)
{
    EXPECT_EQ(GeneralPane::versionString(QStringLiteral("1.4"), QStringLiteral("212")), QStringLiteral("1.4 (212)"));
    EXPECT_EQ(GeneralPane::versionString(QStringLiteral("1.4"), std::nullopt), QStringLiteral("1.4 (?)"));
    EXPECT_EQ(GeneralPane::versionString(std::nullopt, std::nullopt), QStringLiteral("? (?)"));
}

TEST(GeneralPaneRules, LicencesButtonShowsTheBuiltInNoticesInOneWindow)
{
    // A resource path that does not exist yields no window at all, so open returns null instead of
    // an empty window.
    EXPECT_EQ(NoticesWindow::open(QStringLiteral(":/ferrow/NoSuchNotices")), nullptr);

    // The expected text is read from the same built-in resource the window shows. The check for a
    // licence name makes sure it holds real notices, so the later equality is not met by two empty
    // texts.
    QFile resource(QString::fromLatin1(NoticesWindow::kResource));
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly)) << "the notices are built into the application";
    const QString expected = QString::fromUtf8(resource.readAll());
    ASSERT_TRUE(expected.contains(QStringLiteral("MIT")));

    GeneralPane::openNotices();
    // open() with no argument returns the window for the built-in resource, and the test relies on
    // repeated presses and lookups giving back this same instance.
    const QPointer<NoticesWindow> window = NoticesWindow::open();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->text(), expected);
    GeneralPane::openNotices();
    EXPECT_EQ(NoticesWindow::open(), window) << "a second press raises the same window";
    // close() schedules deletion, and flushing DeferredDelete events runs it. The QPointer turning
    // null proves the window is destroyed on close, not just hidden.
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST(GeneralPaneRules, VersionRowShowsTheConfiguredBuildNumber)
{
    // The version is global application state, so it is set only for this test and cleared at the
    // end.
    QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    // The build number comes from a compile-time macro. When the build defines it empty, the
    // expected text falls back to "0.1.0 (?)"; with build 212 it is "0.1.0 (212)".
    const QString build = QStringLiteral(FERROW_BUILD_NUMBER);
    EXPECT_EQ(GeneralPane::versionString(),
              QStringLiteral("0.1.0 (") + (build.isEmpty() ? QStringLiteral("?") : build) + QLatin1Char(')'));
    QCoreApplication::setApplicationVersion(QString());
}

class GeneralPaneTest : public ::testing::Test, protected SettingsFakes {
protected:
    // With a null controller the pane is built without any updates section.
    std::unique_ptr<GeneralPane> makePane(UpdateController *updates = nullptr)
    {
        return std::make_unique<GeneralPane>(settings, updates, shortcuts, accessibility.status());
    }
    GeneralPane &pane()
    {
        // Created on first use so a test can set m_updates first. Later changes to m_updates are
        // ignored until m_pane is reset.
        if (!m_pane)
            m_pane = makePane(m_updates);
        return *m_pane;
    }
    template <typename T>
    T *child(const char *name)
    {
        // Returns null when no widget under the pane has that name, which tests use to prove a
        // section is absent.
        return pane().findChild<T *>(QLatin1String(name));
    }

    // Not owned; it points at a controller on the test's stack, so the pane must be destroyed
    // before that controller is.
    UpdateController *m_updates = nullptr;
    std::unique_ptr<GeneralPane> m_pane;
};

TEST_F(GeneralPaneTest, UpdatesSectionOnlyWithAnUpdaterAndCheckNowFollowsIt)
{
    EXPECT_EQ(child<QWidget>("updatesSection"), nullptr);
    // Drops the pane made without an updater, so the next lookup builds one over the controller
    // set below.
    m_pane.reset();

    FakeUpdater updater;
    UpdateController updates(updater);
    m_updates = &updates;
    QPushButton *checkNow = child<QPushButton>("checkNow");
    ASSERT_NE(checkNow, nullptr);
    EXPECT_FALSE(checkNow->isEnabled());
    updater.setCanCheckForUpdates(true);
    // Pending events are flushed before asserting, since the updater's change may reach the button
    // through the event loop.
    QCoreApplication::processEvents();
    EXPECT_TRUE(checkNow->isEnabled());
    checkNow->click();
    EXPECT_EQ(updater.checkCount(), 1);
    // Destroys the pane while updates and updater are still alive, because the pane holds a
    // pointer to the stack controller.
    m_pane.reset();
}

// Issue 17: a build without a release feed never checks, so its switch shows off and
// cannot be changed; a build with one binds the switch to the updater.
TEST_F(GeneralPaneTest, TheAutomaticCheckSwitchIsOffAndDisabledWhereNothingCanCheck)
{
    FakeUpdater updater;
    UpdateController updates(updater);
    for (const bool buildChecks : {false, true}) {
        SCOPED_TRACE(buildChecks ? "with a feed" : "without a feed");
        updater.setNamesReleaseFeed(buildChecks);
        // Each pass builds a fresh pane over the same updater, so the switch's initial state is
        // read once with a release feed and once without.
        const auto pane = makePane(&updates);
        auto *box = pane->findChild<QCheckBox *>(QStringLiteral("automaticallyChecks"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->isChecked(), buildChecks);
        EXPECT_EQ(box->isEnabled(), buildChecks);
        EXPECT_TRUE(updater.automaticallyChecks()) << "the stored choice is left as it was";
    }
    const auto withFeed = makePane(&updates);
    // Clicking the enabled switch writes through to the updater, turning its stored true into
    // false.
    withFeed->findChild<QCheckBox *>(QStringLiteral("automaticallyChecks"))->click();
    EXPECT_FALSE(updater.automaticallyChecks());
}

TEST_F(GeneralPaneTest, SwitchesWriteThroughAndFollowChangesMadeElsewhere)
{
    QCheckBox *crash = child<QCheckBox>("crashReporting");
    EXPECT_FALSE(crash->isChecked());
    crash->click();
    EXPECT_TRUE(settings.crashReporting());
    // The write is checked both through the store's getter and in the raw defaults key, so it
    // reaches storage.
    EXPECT_TRUE(defaults.value(QLatin1String(SettingsStore::Keys::crashReporting)).toBool());

    // A change made on the store, not through the pane, must update the checkbox at once, with no
    // event processing in between.
    settings.setPasteAsPlainText(true);
    EXPECT_TRUE(child<QCheckBox>("pasteAsPlainText")->isChecked());

    child<QCheckBox>("launchAtLogin")->click();
    // The login fake counts one register call per click.
    EXPECT_EQ(loginItem.registerCalls(), 1);
}

TEST_F(GeneralPaneTest, ShowingThePaneRefreshesWhetherAutomaticPasteCanWork)
{
    // The fake publishes granted but answers false when the pane rechecks on show, so only a
    // recheck on show can select the not-granted widget.
    accessibility.grantedOnRecheck = false;
    accessibility.publish(true);
    pane().show();
    EXPECT_FALSE(accessibility.granted);
    EXPECT_FALSE(child<QWidget>("accessibilityGranted")->isVisible());
    EXPECT_TRUE(child<QWidget>("accessibilityNotGranted")->isVisible());

    // A later published change flips the visible widget while the pane stays shown.
    accessibility.publish(true);
    EXPECT_TRUE(child<QWidget>("accessibilityGranted")->isVisible());
    EXPECT_FALSE(child<QWidget>("accessibilityNotGranted")->isVisible());
}

// The shortcut through the real hotkey manager: the environment registers the toggle.
class GeneralPaneShortcutTest : public AppFixture {
protected:
    GeneralPane &pane()
    {
        if (!m_pane) {
            // The pane uses the environment's settings, no updates controller, and an
            // accessibility status whose check returns false and whose hooks do nothing.
            m_pane = std::make_unique<GeneralPane>(environment().settings(), nullptr, shortcuts,
                                                   AccessibilityStatus{[] { return false; }, [] {},
                                                                       [](QObject *, std::function<void()>) {}});
        }
        return *m_pane;
    }
    template <typename T>
    T *child(const char *name)
    {
        return pane().findChild<T *>(QLatin1String(name));
    }

    std::unique_ptr<GeneralPane> m_pane;
};

TEST_F(GeneralPaneShortcutTest, RecordingAShortcutMakesItTheOneThatTogglesTheHistory)
{
    environment().start();
    int toggles = 0;
    // Counts toggles, so pressing the recorded combination must reach the panel exactly once.
    environment().showPanel = [&] { ++toggles; };
    const QKeyCombination recorded(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_K);
    QTest::keyClick(child<QWidget>("shortcutRecorder"), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(shortcuts.shortcut(HotkeyManager::toggleHistoryPanel), recorded);
    EXPECT_TRUE(shortcuts.press(HotkeyManager::toggleHistoryPanel));
    EXPECT_EQ(toggles, 1);
}

TEST_F(GeneralPaneShortcutTest, AShortcutHeldByAnotherProgramIsSaidSo)
{
    environment().start();
    // The combination is marked as held elsewhere, the pane is built, and only then is the
    // combination assigned, so the footer must follow the assignment live. Its text is checked by
    // prefix only.
    shortcuts.holdElsewhere(QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_J));
    pane();
    shortcuts.setShortcut(HotkeyManager::toggleHistoryPanel, QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_J));
    EXPECT_TRUE(child<FormSection>("shortcutSection")->footer().startsWith(QStringLiteral("Another program")));
}

} // namespace
} // namespace ferrow::test
