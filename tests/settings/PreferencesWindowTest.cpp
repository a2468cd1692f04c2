/*
 * Checks the Preferences window built from SettingsFakes and a FakeAccount. It covers the tab
 * titles and icons, and the fixed content size. It covers how the Account pane swaps its section
 * when the account's stage changes while the window stays open. It also checks that a close is
 * refused while a recovery key waits to be shown. makeWindow builds a fresh window for each test,
 * so every test starts from the FakeAccount's initial stage.
 */
#include "settings/AccountPane.h"
#include "settings/PreferencesWindow.h"
#include "settings/SignInSection.h"

#include "SettingsFakes.h"

#include "app/FakeAccount.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>

namespace ferrow::test {
namespace {

class PreferencesWindowTest : public ::testing::Test, protected SettingsFakes {
protected:
    // Returned as a plain QWidget, so tests cast back to PreferencesWindow to reach tabs(). The
    // AccountPane gets a no-op callback and the window an empty list of desktop entries.
    std::unique_ptr<QWidget> makeWindow()
    {
        PreferencesWindow::Services services{settings, nullptr, shortcuts, accessibility.status(), history, sourceApps};
        return std::make_unique<PreferencesWindow>(std::move(services),
                                                   new AccountPane(account, [](const QString &) {}),
                                                   QList<DesktopEntry>());
    }

    FakeAccount account;
};

TEST_F(PreferencesWindowTest, FourTabsInOrderWithSymbolsAndOneContentSizeThatNeedsNoScrolling)
{
    auto window = makeWindow();
    QTabWidget *tabs = static_cast<PreferencesWindow *>(window.get())->tabs();
    window->show();
    // Taken after show(), once layout has sized the tab widget; every tab is compared against this
    // one size below.
    const QSize size = tabs->size();
    EXPECT_GE(size.width(), PreferencesWindow::kContentSize.width());
    EXPECT_GE(size.height(), PreferencesWindow::kContentSize.height());
    const QStringList expected{QStringLiteral("General"), QStringLiteral("Account"), QStringLiteral("History"),
                               QStringLiteral("Ignored Apps")};
    ASSERT_EQ(tabs->count(), expected.size());
    for (int i = 0; i < tabs->count(); ++i) {
        SCOPED_TRACE(i);
        tabs->setCurrentIndex(i);
        EXPECT_EQ(tabs->tabText(i), expected[i]);
        EXPECT_FALSE(tabs->tabIcon(i).isNull());
        EXPECT_EQ(tabs->size(), size);
        // The General pane scrolled at the designed 500 x 400 with these fonts (issue 17).
        if (auto *page = qobject_cast<QScrollArea *>(tabs->currentWidget())) {
            // Delivers posted events such as layout requests first, so the scroll bar's maximum
            // reflects the page as laid out after it became current.
            QCoreApplication::sendPostedEvents();
            EXPECT_EQ(page->verticalScrollBar()->maximum(), 0) << tabs->tabText(i).toStdString();
        }
    }
}

TEST_F(PreferencesWindowTest, TheAccountTabFollowsTheControllerWithoutReopening)
{
    auto window = makeWindow();
    window->show();
    auto *pane = window->findChild<AccountPane *>();
    EXPECT_NE(qobject_cast<SignInSection *>(pane->stageSection()), nullptr);
    // The same pane object is queried throughout: it swaps its stage section in place, without the
    // window being reopened.
    account.setStage(Account::Stage::ready);
    EXPECT_EQ(qobject_cast<SignInSection *>(pane->stageSection()), nullptr);
    account.setStage(Account::Stage::signedOut);
    EXPECT_NE(qobject_cast<SignInSection *>(pane->stageSection()), nullptr);
}

TEST_F(PreferencesWindowTest, AnUnconfirmedRecoveryKeyKeepsTheWindowOpen)
{
    auto window = makeWindow();
    window->show();
    // Index 1 is the Account tab, by the order checked in the first test.
    static_cast<PreferencesWindow *>(window.get())->tabs()->setCurrentIndex(1);
    account.setRecoveryKeyToShow(QString(52, QLatin1Char('K')));
    // close() returns false when the window refuses to close, and the window stays visible.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    account.clearRecoveryKeyToShow();
    EXPECT_TRUE(window->close());
}

} // namespace
} // namespace ferrow::test
