#include "settings/AccountPane.h"
#include "settings/PreferencesWindow.h"
#include "settings/SettingsWindowController.h"
#include "settings/SignInSection.h"

#include "EnvironmentHarness.h"
#include "FakeAccountController.h"

#include <QTabWidget>

#include <gtest/gtest.h>

namespace ferrow::test {
namespace {

class PreferencesWindowTest : public ::testing::Test {
protected:
    std::unique_ptr<QWidget> makeWindow()
    {
        return std::make_unique<PreferencesWindow>(harness.environment(),
                                                   new AccountPane(account, [](const QString &) {}),
                                                   DesktopEntryIndex::load(QStringList()));
    }

    EnvironmentHarness harness;
    FakeAccountController account;
};

TEST_F(PreferencesWindowTest, FourTabsInOrderWithSymbolsAndOneContentSize)
{
    auto window = makeWindow();
    QTabWidget *tabs = static_cast<PreferencesWindow *>(window.get())->tabs();
    window->show();
    const QStringList expected{QStringLiteral("General"), QStringLiteral("Account"), QStringLiteral("History"),
                               QStringLiteral("Ignored Apps")};
    ASSERT_EQ(tabs->count(), expected.size());
    for (int i = 0; i < tabs->count(); ++i) {
        SCOPED_TRACE(i);
        tabs->setCurrentIndex(i);
        EXPECT_EQ(tabs->tabText(i), expected[i]);
        EXPECT_FALSE(tabs->tabIcon(i).isNull());
        EXPECT_EQ(tabs->size(), PreferencesWindow::kContentSize);
    }
}

TEST_F(PreferencesWindowTest, TheAccountTabFollowsTheControllerWithoutReopening)
{
    SettingsWindowController controller([this] { return makeWindow(); });
    controller.show();
    QWidget *window = controller.window();
    auto *pane = window->findChild<AccountPane *>();
    EXPECT_NE(qobject_cast<SignInSection *>(pane->stageSection()), nullptr);
    account.setStage(AccountController::Stage::ready);
    EXPECT_EQ(qobject_cast<SignInSection *>(pane->stageSection()), nullptr);
    account.setStage(AccountController::Stage::signedOut);
    EXPECT_NE(qobject_cast<SignInSection *>(pane->stageSection()), nullptr);

    window->close();
    controller.show();
    EXPECT_EQ(controller.window(), window); // one window, kept for the run
    EXPECT_TRUE(window->isVisible());
}

TEST_F(PreferencesWindowTest, AnUnconfirmedRecoveryKeyKeepsTheWindowOpen)
{
    SettingsWindowController controller([this] { return makeWindow(); });
    controller.show();
    static_cast<PreferencesWindow *>(controller.window())->tabs()->setCurrentIndex(1);
    account.setRecoveryKeyToShow(QString(52, QLatin1Char('K')));
    EXPECT_FALSE(controller.window()->close());
    EXPECT_TRUE(controller.window()->isVisible());
    account.clearRecoveryKeyToShow();
    EXPECT_TRUE(controller.window()->close());
}

} // namespace
} // namespace ferrow::test
