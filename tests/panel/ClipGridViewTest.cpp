/*
 * Tests the history panel's clip grid in two settings. ClipGridViewTest runs a real panel over a
 * store, so captures, pins, moves and deletes go through the database and the pasteboard.
 * ClipGridTilesTest drives the grid over a fake model whose operations list records what the tile
 * menus ask for. Both build a grid with grid(count), then click tiles at their tileRect centres,
 * or build tile menus with buildContextMenu and trigger actions by their text. The menu tests
 * check that a menu acts on the clip it opened for, even after the list shifts or loses that clip.
 */
#include "FakeModelFixture.h"
#include "PanelFixture.h"
#include "support/LogCapture.h"

#include "panel/ClipGridView.h"
#include "panel/HistoryPanelView.h"

#include "db/DatabaseWriter.h"

#include <QAccessible>
#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QIconEngine>
#include <QPainter>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>

namespace ferrow::test {
namespace {

// The menu's action with this text, or null.
QAction *action(QMenu *menu, const QString &text)
{
    // Matches the exact action text, including an ampersand doubled as the menu shows it.
    for (QAction *a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// An application icon that counts how often it is made into a picture, the costly part
// of a theme lookup.
class CountingIconEngine : public QIconEngine {
public:
    // A colour holdsColour can look for to tell whether the icon's picture reached the grid.
    static constexpr QRgb kColour = qRgb(12, 200, 34);

    explicit CountingIconEngine(int &lookups) : m_lookups(lookups) {}
    // Painting does not count; only pixmap counts as a lookup.
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        painter->fillRect(rect, QColor(kColour));
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        ++m_lookups;
        QPixmap picture(size);
        picture.fill(QColor(kColour));
        return picture;
    }
    // Clones share the same counter, so copies of the icon still add to the test's count.
    QIconEngine *clone() const override { return new CountingIconEngine(m_lookups); }

private:
    int &m_lookups;
};

// Converts to RGB32 so pixel() gives opaque values comparable with qRgb, then scans every pixel
// and stops at the first match.
bool holdsColour(const QImage &image, QRgb colour)
{
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            if (pixels.pixel(x, y) == colour)
                return true;
        }
    }
    return false;
}

class ClipGridViewTest : public PanelFixture {
protected:
    // A panel with `count` text clips, "clip 0" the newest; motion off so scrolling is immediate.
    ClipGridView &grid(int count)
    {
        AppEnvironment &env = environment();
        // Captures from count-1 down to 0, so "clip 0" is captured last and ends up newest, at
        // index 0.
        for (int i = count - 1; i >= 0; --i)
            items().capture(clip(ContentType::Text, QStringLiteral("clip %1").arg(i)));
        // Waits for every capture to reach the recent list before the view is built, so the grid
        // starts with all clips.
        waitFor([&] { return env.recentItems().size() == count; });
        view = std::make_unique<HistoryPanelView>(env, true, /*reduceMotion=*/true);
        view->show();
        return *view->grid();
    }

    QPoint centreOf(ClipGridView &grid, qsizetype index)
    {
        // Viewport coordinates, where the mouse events are sent.
        return grid.tileRect(index).center().toPoint();
    }

    QStringList titles(QMenu *menu)
    {
        QStringList list;
        // Separators become "-" so one list compares the whole menu layout.
        for (QAction *a : menu->actions())
            list << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return list;
    }

    QString pasted() const
    {
        // Empty when nothing has been written to the pasteboard.
        return pasteboard.writtenContent() ? pasteboard.writtenContent()->text() : QString();
    }

    std::unique_ptr<HistoryPanelView> view;
};

TEST_F(ClipGridViewTest, ClickSelectsDoubleClickPastesTheTile)
{
    ClipGridView &g = grid(5);
    int hides = 0;
    env->hidePanel = [&] { ++hides; };
    // A single click only selects; hidePanel is not called.
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, centreOf(g, 4));
    EXPECT_EQ(env->selectedIndex(), 4);
    EXPECT_EQ(hides, 0);
    QTest::mouseDClick(g.viewport(), Qt::LeftButton, {}, centreOf(g, 2));
    EXPECT_EQ(env->selectedIndex(), 2);
    EXPECT_EQ(hides, 1);
    EXPECT_EQ(pasted(), QStringLiteral("clip 2"));
    // Between tiles nothing happens.
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(env->selectedIndex(), 2);
}

TEST_F(ClipGridViewTest, DoubleClickRightAfterTypingPastesFromTheAnswerToTheText)
{
    // issue 15: the first tile still showed the newest clip when the click came.
    ClipGridView &g = grid(5);
    env->hidePanel = [] {};
    env->setSearchText(QStringLiteral("3")); // its answer waits in the event queue
    QTest::mouseDClick(g.viewport(), Qt::LeftButton, {}, centreOf(g, 0));
    EXPECT_EQ(pasteboard.writeCount(), 0) << "nothing pasted from the outdated list";
    // Once the queued answer applies the filter "3", tile 0 is "clip 3", the only match among clip
    // 0 to clip 4, and the held paste writes it.
    waitFor([&] { return pasteboard.writeCount() == 1; });
    EXPECT_EQ(pasted(), QStringLiteral("clip 3"));
}

TEST_F(ClipGridViewTest, ArrowSelectionScrollsJustEnoughAndShowingAgainGoesToTheTop)
{
    ClipGridView &g = grid(30);
    QScrollBar *bar = g.verticalScrollBar();
    EXPECT_EQ(bar->value(), 0);
    env->moveSelection(0, 4); // row 4 is below the fold
    // Four rows down from index 0 lands on 12, so rows hold three tiles here; the tile's bottom
    // should meet the viewport's bottom.
    const QRectF selected = g.tileRect(12);
    EXPECT_GT(bar->value(), 0);
    EXPECT_NEAR(selected.bottom(), g.viewport()->height(), 1.0); // least movement: bottom edge
    const int afterRow = bar->value();
    // From 12 to 13 stays in row 4, so the scroll must not move.
    env->moveSelection(1, 0); // same row: no scroll
    EXPECT_EQ(bar->value(), afterRow);
    env->moveSelection(0, -4); // the first row, scrolled out above: its top edge comes in
    // From 13, four rows up is index 1, in the first row.
    EXPECT_NEAR(g.tileRect(1).top(), 0, 1.0);

    // A new panel generation puts the scroll back at the top.
    env->raisePanelGeneration();
    EXPECT_EQ(bar->value(), 0);

    env->setSelectedIndex(27);
    EXPECT_GT(bar->value(), 0);
    // Changing the filter also returns to the top, after selecting 27 had scrolled down.
    env->setFilter(PanelFilter::kind(ClipKind::Text));
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(ClipGridViewTest, ContextMenuActsOnTheClipItOpenedFor)
{
    ClipGridView &g = grid(3);
    const QString chosen = env->visibleItems()[1].id; // "clip 1"
    // Built for index 1; the rest of the test shows the menu keeps the clip itself, not its place.
    std::unique_ptr<QMenu> menu(g.buildContextMenu(1, nullptr));
    // A copy lands while the menu is open: every clip moves one place.
    items().capture(clip(ContentType::Text, QStringLiteral("fresh copy")));
    waitFor([&] { return env->recentItems().size() == 4; });
    ASSERT_NE(env->visibleItems()[1].id, chosen);
    action(menu.get(), QStringLiteral("Paste"))->trigger();
    EXPECT_EQ(pasted(), QStringLiteral("clip 1"));
    // The clip, now at index 2 after the fresh copy, is both pasted and selected.
    EXPECT_EQ(env->visibleItems()[env->selectedIndex()].id, chosen);

    // Gone by the time the action runs: nothing happens.
    std::unique_ptr<QMenu> stale(g.buildContextMenu(0, nullptr));
    const QString first = env->visibleItems()[0].id;
    items().remove(first);
    waitFor([&] { return env->recentItems().size() == 3; });
    const QString before = pasted();
    action(stale.get(), QStringLiteral("Paste"))->trigger();
    action(stale.get(), QStringLiteral("Preview"))->trigger();
    EXPECT_EQ(pasted(), before);
    EXPECT_FALSE(env->isPreviewing());
}

TEST_F(ClipGridViewTest, ContextMenuItemsPinMoveAndDelete)
{
    ClipGridView &g = grid(2);
    std::unique_ptr<QMenu> plain(g.buildContextMenu(0, nullptr));
    // With no pinboard folders and an unpinned clip, the menu has no Move to Pinboard entry.
    EXPECT_EQ(titles(plain.get()), QStringList({QStringLiteral("Paste"), QStringLiteral("Paste as Plain Text"),
                                                QStringLiteral("Preview"), QStringLiteral("-"), QStringLiteral("Pin"),
                                                QStringLiteral("-"), QStringLiteral("Delete")}));
    const QString id = env->visibleItems()[0].id;
    action(plain.get(), QStringLiteral("Pin"))->trigger();
    waitFor([&] { return env->recentItems()[0].pinned; });

    // Made after pinning, so the next menu lists it; the action text doubles the ampersand so it
    // is not read as a shortcut mark.
    const Folder folder = createFolder(QStringLiteral("R&D"));
    std::unique_ptr<QMenu> pinned(g.buildContextMenu(0, nullptr));
    EXPECT_NE(action(pinned.get(), QStringLiteral("Unpin")), nullptr);
    QAction *move = action(pinned.get(), QStringLiteral("Move to Pinboard"));
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(titles(move->menu()), QStringList({QStringLiteral("None"), QStringLiteral("R&&D")}));
    // Index 1 of the submenu is the folder; index 0 is None.
    move->menu()->actions()[1]->trigger();
    waitFor([&] { return env->recentItems()[0].folderID == folder.id; });

    std::unique_ptr<QMenu> again(g.buildContextMenu(0, nullptr));
    action(again.get(), QStringLiteral("Preview"))->trigger();
    EXPECT_TRUE(env->isPreviewing());
    EXPECT_EQ(env->selectedIndex(), 0);
    // The recent list drops the clip while the store keeps it marked deleted.
    action(again.get(), QStringLiteral("Delete"))->trigger();
    waitFor([&] { return env->recentItems().size() == 1; });
    EXPECT_TRUE(items().item(id)->isDeleted());
}

// issue 15: a write the store refused was swallowed without a trace.
TEST_F(ClipGridViewTest, RefusedPinMoveAndDeleteAreLoggedAndLeaveTheClip)
{
    ClipGridView &g = grid(1);
    const QString id = env->visibleItems()[0].id;
    createFolder(QStringLiteral("Work"));
    // Triggers make every update or delete of an item row abort with "disk refused", so each write
    // below fails.
    database.writer().write([](Connection &db) {
        db.executeScript(QStringLiteral(
            "CREATE TRIGGER refuse_update BEFORE UPDATE ON item BEGIN SELECT RAISE(ABORT, 'disk refused'); END;"
            "CREATE TRIGGER refuse_delete BEFORE DELETE ON item BEGIN SELECT RAISE(ABORT, 'disk refused'); END;"));
    });
    // Captures the panel's log category so each refused write can be checked.
    LogCapture log("com.kestova.ferrow.panel");
    std::unique_ptr<QMenu> menu(g.buildContextMenu(0, nullptr));
    action(menu.get(), QStringLiteral("Pin"))->trigger();
    action(menu.get(), QStringLiteral("Move to Pinboard"))->menu()->actions()[1]->trigger();
    action(menu.get(), QStringLiteral("Delete"))->trigger();
    // The same two writes through the selection paths the shortcuts use, after the three menu
    // actions.
    env->toggleSelectedPin(); // Ctrl+P
    env->deleteSelected();    // Ctrl+Backspace
    // Waits for every queued edit so all five failures are logged before counting.
    env->waitForEdits();

    // One line per refused write, in the order they were tried.
    const QStringList expected = {QStringLiteral("Pinning a clip"), QStringLiteral("Moving a clip to a pinboard"),
                                  QStringLiteral("Deleting a clip"), QStringLiteral("Pinning a clip"),
                                  QStringLiteral("Deleting a clip")};
    ASSERT_EQ(log.lines().size(), expected.size()) << log.lines().join(u'\n').toStdString();
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(log.lines()[i].startsWith(expected[i] + QStringLiteral(" failed:"))) << log.lines()[i].toStdString();
        EXPECT_TRUE(log.lines()[i].contains(QStringLiteral("disk refused"))) << log.lines()[i].toStdString();
        EXPECT_FALSE(log.lines()[i].contains(QStringLiteral("clip 0"))) << "never the clip's text";
    }
    // The clip is unchanged: none of the five writes took effect.
    const std::optional<ClipboardItem> stored = items().item(id);
    ASSERT_TRUE(stored.has_value());
    EXPECT_FALSE(stored->pinned);
    EXPECT_FALSE(stored->folderID.has_value());
    EXPECT_FALSE(stored->isDeleted());
}

TEST_F(ClipGridViewTest, DeletingAnImageRemovesRowThenFile)
{
    AppEnvironment &env = environment();
    const ClipboardItem image = storeImage(QSize(20, 20));
    view = std::make_unique<HistoryPanelView>(env, true, true);
    // The blob directory starts with just the image's file, so an empty directory afterwards shows
    // that file was removed.
    ASSERT_EQ(QDir(blobs.root()).entryList(QDir::Files).size(), 1);
    std::unique_ptr<QMenu> menu(view->grid()->buildContextMenu(0, nullptr));
    action(menu.get(), QStringLiteral("Delete"))->trigger();
    waitFor([&] { return env.recentItems().isEmpty(); });
    EXPECT_TRUE(QDir(blobs.root()).entryList(QDir::Files).isEmpty());
    // The tombstone keeps its file name for sync and the sweep.
    EXPECT_TRUE(items().item(image.id)->isDeleted());
}


// The grid over a model with no database: layout, painting, accessibility and what the
// tile menu asks of the model.
class ClipGridTilesTest : public FakeModelFixture {
protected:
    // A panel listing `count` text clips, "clip 0" the newest; motion off.
    ClipGridView &grid(int count)
    {
        // Fills the fake model with count texts and builds its panel.
        listTexts(count);
        return *panel().grid();
    }
};

TEST_F(ClipGridTilesTest, RightClickOpensTheMenuOfTheTileUnderThePointer)
{
    ClipGridView &g = grid(3);
    // Just inside a tile's edge: the event comes in viewport coordinates, as clicks do.
    for (const qsizetype index : {qsizetype(0), qsizetype(1)}) {
        const QPoint inside = g.tileRect(index).topLeft().toPoint() + QPoint(1, 20);
        QContextMenuEvent event(QContextMenuEvent::Mouse, inside, g.viewport()->mapToGlobal(inside));
        QApplication::sendEvent(g.viewport(), &event);
        // Found as a child of the grid; deleting it keeps the next pass's findChild from finding
        // the old menu.
        QMenu *menu = g.findChild<QMenu *>();
        ASSERT_NE(menu, nullptr) << "tile " << index;
        menu->close();
        delete menu;
    }
}

TEST_F(ClipGridTilesTest, MenuWritesActOnTheirClipAndSkipAClipNoLongerListed)
{
    ClipGridView &g = grid(3);
    Folder work;
    work.id = QStringLiteral("work-id");
    work.name = QStringLiteral("Work");
    // One folder, so the move submenu holds None and then Work.
    model.setFolders({work});
    const QString id = model.visibleItems()[1].id;
    std::unique_ptr<QMenu> menu(g.buildContextMenu(1, nullptr));
    QAction *pin = action(menu.get(), QStringLiteral("Pin"));
    QAction *move = action(menu.get(), QStringLiteral("Move to Pinboard"));
    QAction *remove = action(menu.get(), QStringLiteral("Delete"));
    ASSERT_NE(pin, nullptr);
    ASSERT_NE(move, nullptr);
    ASSERT_NE(remove, nullptr);
    pin->trigger();
    move->menu()->actions()[0]->trigger();
    move->menu()->actions()[1]->trigger();
    // Each write names the clip by id: "none" for moving out of a folder, the folder's id
    // otherwise.
    EXPECT_EQ(model.operations, QStringList({QStringLiteral("pin ") + id, QStringLiteral("move ") + id + " none",
                                             QStringLiteral("move ") + id + " work-id"}));

    // The clip goes while the menu is open: its writes do nothing.
    QList<ClipboardItem> items = model.recentItems();
    // Dropping index 1 takes the menu's clip out of the list.
    items.removeAt(1);
    model.setRecentItems(items);
    model.operations.clear();
    pin->trigger();
    remove->trigger();
    move->menu()->actions()[1]->trigger();
    EXPECT_TRUE(model.operations.isEmpty()) << model.operations.join(u'\n').toStdString();
}

TEST_F(ClipGridTilesTest, PaintingNeverLooksUpAnAppIconAndEachAppIsLookedUpOnce)
{
    int lookups = 0;
    // Icon for the clips' source application, whose engine counts lookups.
    model.sourceAppResolver.setIcon(QStringLiteral("org.gnome.TextEditor"), QIcon(new CountingIconEngine(lookups)));
    ClipGridView &g = grid(4); // all copied in the same application

    // The first paint must not wait for the icon: nothing is looked up and its colour is absent.
    const QImage first = g.viewport()->grab().toImage();
    EXPECT_EQ(lookups, 0) << "the paint looked the icon up";
    EXPECT_FALSE(holdsColour(first, CountingIconEngine::kColour));

    waitFor([&] { return lookups > 0; });
    // Lets the grid repaint with the icon the lookup delivered.
    QCoreApplication::processEvents();
    EXPECT_TRUE(holdsColour(g.viewport()->grab().toImage(), CountingIconEngine::kColour));
    // A new generation must reuse the resolved icon, so the count stays at one for the four tiles.
    model.raisePanelGeneration();
    QCoreApplication::processEvents();
    EXPECT_EQ(lookups, 1) << "one lookup for the application's four tiles, kept across showings";
}

TEST_F(ClipGridTilesTest, EachTileIsOneAccessibleButton)
{
    ClipGridView &g = grid(3);
    QList<ClipboardItem> items = model.recentItems();
    // Pinning index 1 gives it a Value text; unpinned tiles have an empty Value.
    items[1].pinned = true;
    model.setRecentItems(items);
    model.setSelectedIndex(1);
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(&g);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->childCount(), 3);
    QAccessibleInterface *tile = list->child(1);
    EXPECT_EQ(tile->role(), QAccessible::Button);
    EXPECT_EQ(tile->text(QAccessible::Name), QStringLiteral("Text: clip 1"));
    EXPECT_EQ(tile->text(QAccessible::Value), QStringLiteral("Pinned"));
    EXPECT_EQ(tile->text(QAccessible::Help), QStringLiteral("Double-click or press Return to paste"));
    EXPECT_TRUE(tile->state().selected);
    EXPECT_FALSE(list->child(0)->state().selected);
    EXPECT_EQ(list->child(0)->text(QAccessible::Value), QString());
    EXPECT_EQ(list->indexOfChild(tile), 1);
}

TEST_F(ClipGridTilesTest, StaticGridDrawsAtMostNineWithoutScrolling)
{
    // Snapshot mode caps the grid at nine tiles with no scroll range.
    model.snapshot = true;
    ClipGridView &g = grid(12);
    EXPECT_EQ(g.tileCount(), 9);
    EXPECT_EQ(g.verticalScrollBar()->maximum(), 0);
    // tileRect(10) still gives a rectangle, yet indexAt finds no tile there, past the nine laid
    // out.
    EXPECT_FALSE(g.indexAt(g.tileRect(10).center().toPoint() + QPoint(0, 0)).has_value());
    // A short last row keeps the column widths of a full one.
    EXPECT_EQ(g.tileRect(9 - 1).width(), g.tileRect(0).width());
}

} // namespace
} // namespace ferrow::test
