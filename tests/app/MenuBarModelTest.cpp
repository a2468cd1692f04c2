#include "app/MenuBarModel.h"
#include "app/MenuBarView.h"

#include <QMenu>

#include <gtest/gtest.h>

using namespace ferrow;

namespace {
QStringList titles(const QList<MenuBarItem> &items)
{
    QStringList out;
    for (const MenuBarItem &item : items)
        out << (item.kind == MenuBarItem::Kind::Separator ? QStringLiteral("--") : item.title);
    return out;
}
} // namespace

TEST(MenuBarModel, FollowsCaptureStateAndUpdater)
{
    MenuBarState state{QStringLiteral("Tavrin"), true, true, false, false, QStringLiteral("Ctrl+Alt+V")};
    EXPECT_EQ(titles(MenuBarModel::items(state)),
              (QStringList{"Open Clipboard History", "--", "Capturing", "Pause Capture", "Clear History", "--",
                           "Preferences...", "Quit Tavrin"}));
    EXPECT_EQ(MenuBarModel::items(state).front().shortcutHint, "Ctrl+Alt+V");

    state.isCapturing = false;
    state.hasUpdates = true;
    const auto paused = MenuBarModel::items(state);
    EXPECT_EQ(titles(paused), (QStringList{"Open Clipboard History", "--", "Paused", "Resume Capture",
                                           "Clear History", "--", "Preferences...", "Check for Updates\u2026",
                                           "Quit Tavrin"}));
    EXPECT_FALSE(paused[7].enabled) << "disabled until the updater says it can check";
    EXPECT_FALSE(paused[2].enabled) << "the state line is not a command";
}

TEST(MenuBarModel, WithoutAnEnvironmentOffersOnlyQuit)
{
    MenuBarState state;
    state.productName = QStringLiteral("Tavrin");
    state.environmentPresent = false;
    const auto items = MenuBarModel::items(state);
    EXPECT_EQ(titles(items), (QStringList{"Tavrin failed to start", "Quit"}));
    EXPECT_EQ(items[1].action, MenuBarAction::Quit);
}

TEST(MenuBarView, EscapesAmpersandsAndDispatchesActions)
{
    MenuBarAction chosen = MenuBarAction::None;
    MenuBarState state{QStringLiteral("Cut & Paste"), true, true, false, false, {}};
    MenuBarView tray([&] { return state; }, [&](MenuBarAction a) { chosen = a; });
    const QList<QAction *> actions = tray.menu()->actions();
    ASSERT_FALSE(actions.isEmpty());
    EXPECT_EQ(actions.last()->text(), "Quit Cut && Paste\tCtrl+Q");
    actions.first()->trigger();
    EXPECT_EQ(chosen, MenuBarAction::OpenHistory);

    EXPECT_FALSE(MenuBarView::icon().pixmap(22).isNull()) << "the icon is built into the application";

    state.isCapturing = false;
    Q_EMIT tray.menu()->aboutToShow();
    EXPECT_EQ(tray.menu()->actions().at(2)->text(), "Paused");
}
