/*
 * Checks the tray menu in two layers: MenuBarModel::items turns a MenuBarState into an ordered
 * list of entries, and MenuBarView builds a QMenu from a state callback and passes the chosen
 * entry's action to a handler callback. The tests compare entry titles, enabled flags and actions,
 * the menu text after ampersand escaping, how tray activation opens the menu and which keys act
 * while it is open, and whether the built-in icon stands out on light and dark panels.
 */
#include "app/MenuBarModel.h"
#include "app/MenuBarView.h"

#include <QMenu>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

using namespace ferrow;

namespace {
// Flattens entries to titles so a whole menu compares in one assertion; separators become "--"
// because their title is not what the test checks.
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
    // The brace list fills MenuBarState's fields in declaration order, so reordering that struct
    // would silently change what these states mean.
    MenuBarState state{QStringLiteral("Tavrin"), true, true, false, false, QStringLiteral("Ctrl+Alt+V")};
    EXPECT_EQ(titles(MenuBarModel::items(state)),
              (QStringList{"Open Clipboard History", "--", "Capturing", "Pause Capture", "Clear History", "--",
                           "Preferences...", "Quit Tavrin"}));
    // The first entry carries the global shortcut hint, so the history command is shown with its
    // shortcut beside it.
    EXPECT_EQ(MenuBarModel::items(state).front().shortcutHint, "Ctrl+Alt+V");

    // Pausing swaps both the state line and the toggle command; hasUpdates then adds an update
    // entry just before Quit, giving nine entries.
    state.isCapturing = false;
    state.hasUpdates = true;
    const auto paused = MenuBarModel::items(state);
    EXPECT_EQ(titles(paused), (QStringList{"Open Clipboard History", "--", "Paused", "Resume Capture",
                                           "Clear History", "--", "Preferences...", "Check for Updates\u2026",
                                           "Quit Tavrin"}));
    // Index 7 counts from zero through the nine titles above and lands on the update entry; adding
    // an entry before it would move this index.
    EXPECT_FALSE(paused[7].enabled) << "disabled until the updater says it can check";
    // Index 2 is the "Paused" line, which is shown but must not be clickable.
    EXPECT_FALSE(paused[2].enabled) << "the state line is not a command";
}

// A default state with environmentPresent false gives exactly two entries: a failure line and a
// Quit without the product name.
TEST(MenuBarModel, WithoutAnEnvironmentOffersOnlyQuit)
{
    MenuBarState state;
    state.productName = QStringLiteral("Tavrin");
    state.environmentPresent = false;
    const auto items = MenuBarModel::items(state);
    EXPECT_EQ(titles(items), (QStringList{"Tavrin failed to start", "Quit"}));
    EXPECT_EQ(items[1].action, MenuBarAction::Quit);
}

// QMenu reads a single "&" as a mnemonic marker, so the view must double it to show it literally;
// the expected text also puts the shortcut after a tab.
TEST(MenuBarView, EscapesAmpersandsAndDispatchesActions)
{
    MenuBarAction chosen = MenuBarAction::None;
    MenuBarState state{QStringLiteral("Cut & Paste"), true, true, false, false, {}};
    // The state lambda captures `state` by reference, so later edits below are what the view sees
    // the next time it rebuilds.
    MenuBarView tray([&] { return state; }, [&](MenuBarAction a) { chosen = a; });
    const QList<QAction *> actions = tray.menu()->actions();
    ASSERT_FALSE(actions.isEmpty());
    EXPECT_EQ(actions.last()->text(), "Quit Cut && Paste\tCtrl+Q");
    actions.first()->trigger();
    EXPECT_EQ(chosen, MenuBarAction::OpenHistory);

    EXPECT_FALSE(MenuBarView::icon().pixmap(22).isNull()) << "the icon is built into the application";

    state.isCapturing = false;
    // Emitting aboutToShow runs the same rebuild as opening the menu, so index 2 now reads the
    // paused state line.
    Q_EMIT tray.menu()->aboutToShow();
    EXPECT_EQ(tray.menu()->actions().at(2)->text(), "Paused");
}

// Issue 8 §4.7: the menu ignored a left click and its key equivalents while open.
TEST(MenuBarView, LeftClickOpensTheMenuAndItsKeysActWhileOpen)
{
    QList<MenuBarAction> chosen;
    MenuBarState state{QStringLiteral("Tavrin"), true, true, false, false, QStringLiteral("Ctrl+Alt+V")};
    MenuBarView tray([&] { return state; }, [&](MenuBarAction a) { chosen << a; });

    // Context activation leaves showing the menu to the tray, so the view must not show it itself;
    // only Trigger, a left click, does.
    tray.activate(QSystemTrayIcon::Context); // the tray itself shows the context menu
    EXPECT_FALSE(tray.menu()->isVisible());
    tray.activate(QSystemTrayIcon::Trigger);
    ASSERT_TRUE(tray.menu()->isVisible());

    // Each case presses one key on the open menu and lists the actions it must dispatch; an empty
    // list means the key must do nothing. Ctrl+Alt+V is only displayed as a hint and belongs to
    // the global shortcut, not to the menu.
    const struct {
        const char *name;
        QKeyCombination key;
        QList<MenuBarAction> acts;
    } cases[] = {
        {"Ctrl+,", QKeyCombination(Qt::ControlModifier, Qt::Key_Comma), {MenuBarAction::Preferences}},
        {"Ctrl+Q", QKeyCombination(Qt::ControlModifier, Qt::Key_Q), {MenuBarAction::Quit}},
        {"plain Q", QKeyCombination(Qt::Key_Q), {}},
        {"global shortcut's hint", QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_V), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        chosen.clear();
        // Reopen before every key, since an acting key closes the menu.
        tray.activate(QSystemTrayIcon::Trigger);
        QTest::keyClick(tray.menu(), c.key.key(), c.key.keyboardModifiers());
        EXPECT_EQ(chosen, c.acts);
        if (!c.acts.isEmpty()) {
            EXPECT_FALSE(tray.menu()->isVisible()) << "an acting key closes the menu";
        }
    }
    tray.menu()->close();

    chosen.clear();
    // The same Ctrl+Q that quit above must now reach nothing.
    QTest::keyClick(tray.menu(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(chosen.isEmpty()) << "a closed menu's keys do nothing";
}

namespace {
// The largest difference in grey level between the icon drawn over `background` and the background.
int strongestContrast(const QIcon &icon, QColor background)
{
    // Painting onto an opaque fill makes transparent icon pixels take the panel colour, so they
    // count as zero contrast.
    QImage image(22, 22, QImage::Format_ARGB32);
    image.fill(background);
    QPainter painter(&image);
    icon.paint(&painter, image.rect());
    painter.end();
    int strongest = 0;
    // Takes the largest grey-level gap between any pixel and the background; for example a black
    // stroke on white gives 255.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            strongest = std::max(strongest, std::abs(qGray(image.pixel(x, y)) - qGray(background.rgb())));
    return strongest;
}
} // namespace

TEST(MenuBarView, IconIsLegibleOnLightAndDarkPanels)
{
    // Each of the four panels must reach 160 out of 255; an icon drawn in one mid grey near 128
    // would fail on white, where the gap is only 127.
    for (const QColor panel : {QColor(Qt::white), QColor(0xf0, 0xf0, 0xf0), QColor(0x30, 0x30, 0x30), QColor(Qt::black)}) {
        SCOPED_TRACE(panel.name().toStdString());
        EXPECT_GE(strongestContrast(MenuBarView::icon(), panel), 160);
    }
}
