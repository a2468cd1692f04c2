/*
 * Drives the history panel's filter bar, pinboard list, search field and header through real
 * widgets. FilterAndSearchTest builds on PanelFixture, an AppEnvironment over an in-memory
 * database, so stores, moves and pins go through ItemRepository and each check waits for the model
 * to catch up. FilterBarTest builds on FakeModelFixture and sets a FakePanelModel's lists
 * directly. Each test builds the panel after storing or listing its clips, then reads state back
 * through the model (filter, selectedIndex, visibleItems) and the widgets (chip titles and
 * selection, row counts, focus, geometry).
 */
#include "FakeModelFixture.h"
#include "PanelFixture.h"

#include "panel/FilterBar.h"
#include "panel/FilterChip.h"
#include "panel/HistoryPanelView.h"
#include "panel/PanelHeader.h"
#include "panel/PinboardList.h"
#include "panel/SearchField.h"
#include "panel/SyncBadge.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>

namespace ferrow::test {
namespace {

class FilterAndSearchTest : public PanelFixture {
protected:
    HistoryPanelView &panel()
    {
        // Builds the view over the fixture's environment and replaces any earlier view.
        view = std::make_unique<HistoryPanelView>(environment(), true, true);
        view->show();
        return *view;
    }

    // Both accessors dereference view, so panel() must have run first.
    FilterBar &bar() { return *view->filterBar(); }
    SearchField &search() { return *view->header()->searchField(); }

    std::unique_ptr<HistoryPanelView> view;
};

TEST_F(FilterAndSearchTest, PinboardListCreatesSelectsAndDeletes)
{
    storeText(QStringLiteral("one"));
    panel();
    bar().setPinboardListOpen(true);
    ASSERT_TRUE(bar().isPinboardListOpen());
    PinboardList *list = bar().pinboardList();
    EXPECT_TRUE(list->rows().isEmpty());
    // A name of only whitespace disables Add, and Return then does nothing: the list stays open.
    list->nameField()->setText(QStringLiteral("  \t "));
    EXPECT_FALSE(list->addButton()->isEnabled());
    QTest::keyClick(list->nameField(), Qt::Key_Return);
    EXPECT_TRUE(bar().isPinboardListOpen());

    // Surrounding spaces are trimmed from the stored name. Creating a pinboard closes the list and
    // filters to it, and the Pinboards chip takes its name, the filled stack symbol and the
    // selection.
    list->nameField()->setText(QStringLiteral("  Work & Life  "));
    EXPECT_TRUE(list->addButton()->isEnabled());
    QTest::keyClick(list->nameField(), Qt::Key_Return);
    // The new folder reaches the model asynchronously, hence the wait before reading folderList.
    waitFor([&] { return env->folderList().size() == 1; });
    EXPECT_FALSE(bar().isPinboardListOpen());
    const Folder work = env->folderList().first();
    EXPECT_EQ(work.name, QStringLiteral("Work & Life"));
    EXPECT_EQ(env->filter(), PanelFilter::folder(work.id));
    EXPECT_EQ(bar().pinboardsChip()->title(), QStringLiteral("Work & Life"));
    EXPECT_EQ(bar().pinboardsChip()->symbol(), QStringLiteral("rectangle.stack.fill"));
    EXPECT_TRUE(bar().pinboardsChip()->isSelected());

    // A second pinboard; the clip goes into the first, whose row counts it.
    const Folder home = createFolder(QStringLiteral("Home"));
    // Moves the only clip into work, then waits until the recent list shows it with a folder id.
    items().move(env->recentItems()[0].id, work.id);
    waitFor([&] { return env->recentItems()[0].folderID.has_value(); });
    bar().setPinboardListOpen(true);
    list = bar().pinboardList();
    ASSERT_EQ(list->rows().size(), 2);
    // Finds a row by folder id, casting each QWidget from rows() to PinboardRow; it returns
    // nullptr when none matches.
    const auto rowFor = [&](const Folder &folder) {
        for (QWidget *row : bar().pinboardList()->rows())
            if (static_cast<PinboardRow *>(row)->folder().id == folder.id)
                return static_cast<PinboardRow *>(row);
        return static_cast<PinboardRow *>(nullptr);
    };
    PinboardRow *workRow = rowFor(work);
    PinboardRow *homeRow = rowFor(home);
    ASSERT_TRUE(workRow && homeRow);
    // Counts come from the clips' folder ids: work holds the one clip and is selected as the
    // active filter, home holds none.
    EXPECT_EQ(workRow->count(), 1);
    EXPECT_TRUE(workRow->isSelected());
    EXPECT_EQ(homeRow->count(), 0);

    // Deleting another pinboard keeps the filter; deleting the active one falls back to All.
    homeRow->deleteButton()->click();
    waitFor([&] { return env->folderList().size() == 1; });
    EXPECT_EQ(env->filter(), PanelFilter::folder(work.id));
    EXPECT_TRUE(bar().isPinboardListOpen());
    rowFor(work)->deleteButton()->click();
    waitFor([&] { return env->folderList().isEmpty(); });
    EXPECT_EQ(env->filter(), PanelFilter::all());
    // Deleting the active pinboard also resets the selection to the first clip, leaves the list
    // open and keeps the clip in the recent list.
    EXPECT_EQ(env->selectedIndex(), 0);
    EXPECT_TRUE(bar().isPinboardListOpen());
    EXPECT_EQ(env->recentItems().size(), 1);
}

// Issue 22: the Pinned filter, a pinboard's filter and the pinboard counts saw only the
// newest 500 clips, so a pinned or filed clip vanished after 500 newer copies.
TEST_F(FilterAndSearchTest, PinnedAndPinboardListsHoldTheirClipsBeyondTheNewest500)
{
    // Creates the environment before the clips are captured.
    environment();
    QList<ClipboardItem> stored; // oldest first
    // Captures 600 clips; stored keeps capture order, so index 599 is the newest and the newest
    // 500 are indexes 100 to 599.
    for (int i = 0; i < 600; ++i)
        stored << items().capture(clip(ContentType::Text, QStringLiteral("note %1").arg(i)));
    const Folder board = createFolder(QStringLiteral("Board"));
    // Files 3, 7 and 598 in the board and pins 10 and 599, so most of them lie outside the newest
    // 500.
    for (const int i : {3, 7, 598})
        items().move(stored[i].id, board.id);
    for (const int i : {10, 599})
        items().setPinned(true, stored[i].id);
    // The wait ends once the recent list is capped at 500 and its first item shows as pinned.
    waitFor([&] { return env->recentItems().size() == 500 && env->recentItems().front().pinned; });
    // Maps indexes into stored to ids, keeping the given order, which is the expected newest-first
    // listing order.
    const auto idsOf = [](const QList<int> &indexes, const QList<ClipboardItem> &from) {
        QStringList ids;
        for (const int i : indexes)
            ids << from[i].id;
        return ids;
    };
    const auto visibleIds = [&] {
        QStringList ids;
        for (const ClipboardItem &item : env->visibleItems())
            ids << item.id;
        return ids;
    };
    const struct {
        const char *name;
        PanelFilter filter;
        QString search;
        QList<int> listed;
    } rows[] = {
        {"pinned", PanelFilter::pinned(), {}, {599, 10}},
        {"pinboard", PanelFilter::folder(board.id), {}, {598, 7, 3}},
        // "note" matches all 600: the 200 newest matches would hold neither old clip.
        {"pinned, searched", PanelFilter::pinned(), QStringLiteral("note"), {599, 10}},
        {"pinboard, searched", PanelFilter::folder(board.id), QStringLiteral("note"), {598, 7, 3}},
    };
    // Each row sets the search before the filter, then waits up to five seconds for visibleItems
    // to equal the expected ids.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        env->setSearchText(row.search);
        env->setFilter(row.filter);
        const QStringList wanted = idsOf(row.listed, stored);
        // On failure, the ids actually shown are printed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return visibleIds() == wanted; }, 5000)) << visibleIds().join(u' ').toStdString();
    }

    env->setSearchText(QString());
    // A fresh view after clearing the search; its pinboard list must count the board's 3 clips,
    // two of them older than the newest 500.
    view = std::make_unique<HistoryPanelView>(environment(), true, true);
    view->show();
    bar().setPinboardListOpen(true);
    ASSERT_EQ(bar().pinboardList()->rows().size(), 1);
    EXPECT_EQ(static_cast<PinboardRow *>(bar().pinboardList()->rows().first())->count(), 3);

    // An edit of an old clip, which leaves the recent list as it was, shows at once.
    env->setFilter(PanelFilter::pinned());
    // Unpinning 10 and unfiling 3, both outside the recent list, must reduce the Pinned view to
    // 599 alone and the board count to 2.
    items().setPinned(false, stored[10].id);
    items().move(stored[3].id, std::nullopt);
    EXPECT_TRUE(QTest::qWaitFor([&] { return visibleIds() == idsOf({599}, stored); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return env->clipCount(board.id) == 2; }, 5000));
}

TEST_F(FilterAndSearchTest, SearchFieldEditsTheModelAndClears)
{
    storeText(QStringLiteral("apple pie"));
    storeText(QStringLiteral("banana split"));
    panel();
    QLineEdit *field = search().lineEdit();
    // The placeholder counts the stored clips: two here, three once the cherry clip is stored
    // below.
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Search 2 clips"));
    EXPECT_TRUE(search().clearButton()->isHidden());
    // Typing updates searchText at once, but the results arrive later through
    // searchResultsChanged.
    QTest::keyClicks(field, QStringLiteral("appl"));
    EXPECT_EQ(env->searchText(), QStringLiteral("appl"));
    waitForTypedSearch();
    ASSERT_EQ(env->visibleItems().size(), 1);
    EXPECT_FALSE(search().clearButton()->isHidden());
    // Clearing empties the field, restores both clips, selects the first and hides the button
    // again.
    search().clearButton()->click();
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(env->visibleItems().size(), 2);
    EXPECT_EQ(env->selectedIndex(), 0);
    EXPECT_TRUE(search().clearButton()->isHidden());

    // Spaces: the button shows, the grid keeps the recent clips.
    field->setText(QStringLiteral("   "));
    EXPECT_FALSE(search().clearButton()->isHidden());
    EXPECT_EQ(env->visibleItems().size(), 2);
    // The model resets the text (as the panel does on show): the field follows.
    env->setSearchText(QString());
    EXPECT_EQ(field->text(), QString());

    // A new clip updates the placeholder's count without rebuilding the panel.
    storeText(QStringLiteral("cherry"));
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Search 3 clips"));
}

TEST_F(FilterAndSearchTest, FieldTakesTheCaretOnEveryShowingAndReturnPastes)
{
    storeText(QStringLiteral("first"));
    HistoryPanelView &v = panel();
    // The field can only take focus once the window is active.
    v.activateWindow();
    QLineEdit *field = search().lineEdit();
    waitFor([&] { return field->hasFocus(); });
    field->clearFocus();
    // Raising the panel generation, as a new showing does, must hand focus back to the field after
    // it lost it.
    env->raisePanelGeneration();
    waitFor([&] { return field->hasFocus(); });

    int hides = 0;
    // Return pastes the selected clip: it writes the clip's text to the fake pasteboard and calls
    // hidePanel once.
    env->hidePanel = [&] { ++hides; };
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(hides, 1);
    ASSERT_NE(pasteboard.writtenContent(), nullptr);
    EXPECT_EQ(pasteboard.writtenContent()->text(), QStringLiteral("first"));
}

TEST_F(FilterAndSearchTest, HeaderCloseButtonAndBadge)
{
    panel();
    CloseButton *close = view->header()->closeButton();
    close->click(); // no hide action set: nothing happens
    int hides = 0;
    env->hidePanel = [&] { ++hides; };
    // The mouse never entered the button, so it reports no hover; with the action set, one click
    // hides once.
    EXPECT_FALSE(close->isHovering());
    close->click();
    EXPECT_EQ(hides, 1);
    EXPECT_EQ(close->toolTip(), QStringLiteral("Close (esc)"));
    // With no account the badge reads Local only, prefixed with Sync: in its accessible name.
    EXPECT_EQ(view->header()->syncBadge()->accessibleName(),
              QStringLiteral("Sync: Local only"));
}


// The filter bar and the pinboard list over a model with no database.
class FilterBarTest : public FakeModelFixture {
protected:
    // Both accessors need panel() to have created view.
    FilterBar &bar() { return *view->filterBar(); }
    SearchField &search() { return *view->header()->searchField(); }
};

TEST_F(FilterBarTest, ChipsSetTheFilterAndSelectTheFirstClip)
{
    // A text and a link, so the Links chip has a clip to filter.
    model.setRecentItems({sampleClip(ContentType::Text, QStringLiteral("plain words")),
                          sampleClip(ContentType::Text, QStringLiteral("https://example.com"))});
    panel();
    QStringList titles;
    for (FilterChip *chip : bar().chips())
        titles << chip->title();
    // Eight chips in fixed order; the pinboards chip is read through its own accessor at the end.
    EXPECT_EQ(titles, QStringList({QStringLiteral("All"), QStringLiteral("Pinned"), QStringLiteral("Links"),
                                   QStringLiteral("Text"), QStringLiteral("Code"), QStringLiteral("Colors"),
                                   QStringLiteral("Images"), QStringLiteral("Files")}));
    EXPECT_TRUE(bar().chips()[0]->isSelected());
    // Clicking a chip sets its filter and moves the selection; clicking the chip that is already
    // selected only resets the selection to 0.
    model.setSelectedIndex(1);
    QTest::mouseClick(bar().chips()[2], Qt::LeftButton);
    EXPECT_EQ(model.filter(), PanelFilter::kind(ClipKind::Link));
    EXPECT_TRUE(bar().chips()[2]->isSelected());
    EXPECT_FALSE(bar().chips()[0]->isSelected());
    model.setSelectedIndex(3);
    QTest::mouseClick(bar().chips()[2], Qt::LeftButton); // already selected: back to the first clip
    EXPECT_EQ(model.selectedIndex(), 0);
    EXPECT_EQ(bar().pinboardsChip()->title(), QStringLiteral("Pinboards"));
}

TEST_F(FilterBarTest, AFilterNamingAVanishedPinboardShowsNone)
{
    panel();
    // A folder filter whose id matches no folder leaves the chip with its default title and
    // unselected.
    model.setFilter(PanelFilter::folder(QStringLiteral("gone")));
    EXPECT_EQ(bar().pinboardsChip()->title(), QStringLiteral("Pinboards"));
    EXPECT_FALSE(bar().pinboardsChip()->isSelected());
}

// In the dark scheme the stock controls drew in the desktop's light colours (issue 17).
TEST_F(FilterBarTest, ScrollBarsAndThePinboardListTakeThePanelsColours)
{
    listTexts(12);
    HistoryPanelView &v = panel();
    const auto lightness = [](const QWidget *widget, QPalette::ColorRole role) {
        return widget->palette().color(role).lightnessF();
    };
    // Every scroll bar under the panel must have a dark window colour, lightness below 0.3, and a
    // style sheet of its own.
    const QList<QScrollBar *> bars = v.findChildren<QScrollBar *>();
    ASSERT_FALSE(bars.isEmpty());
    for (const QScrollBar *bar : bars) {
        EXPECT_LT(lightness(bar, QPalette::Window), 0.3);
        EXPECT_FALSE(bar->styleSheet().isEmpty());
    }
    bar().setPinboardListOpen(true);
    PinboardList *list = bar().pinboardList();
    ASSERT_NE(list, nullptr);
    // The open list needs a dark background, light text above 0.7 and a dark base for its name
    // field.
    EXPECT_LT(lightness(list, QPalette::Window), 0.3);
    EXPECT_GT(lightness(list, QPalette::WindowText), 0.7);
    EXPECT_LT(lightness(list->nameField(), QPalette::Base), 0.3);
}

TEST_F(FilterBarTest, ThePinboardListStaysInsideThePanelFollowsItsChipAndGivesTheKeysBack)
{
    listTexts(1);
    HistoryPanelView &v = panel();
    v.activateWindow();
    bar().setPinboardListOpen(true);
    PinboardList *list = bar().pinboardList();
    ASSERT_NE(list, nullptr);
    // The list must lie within the panel window's left and right edges.
    const QRect panelArea = v.window()->geometry();
    EXPECT_LE(list->geometry().right(), panelArea.right());
    EXPECT_GE(list->geometry().left(), panelArea.left());

    // The chip changes width while the list is open: the list stays centred under it as
    // far as the panel's edges allow (2 pixels for the offscreen platform's window frame).
    FilterChip *chip = bar().pinboardsChip();
    // The chip is widened threefold, then halved. Each time the expected left is the chip's centre
    // minus half the list width, clamped to an 8-pixel margin. With a panel from 0 to 400, a list
    // 200 wide and a centre at 350, 250 clamps to 192.
    for (const int width : {chip->width() * 3, chip->width() / 2}) {
        chip->setFixedWidth(width);
        // Flushes posted layout and move events so the list has followed the chip before it is
        // measured.
        QCoreApplication::sendPostedEvents();
        const int centre = chip->mapToGlobal(chip->rect().center()).x();
        const int wanted = std::clamp(centre - list->width() / 2, panelArea.left() + 8,
                                      panelArea.right() - 8 - list->width());
        EXPECT_NEAR(list->geometry().left(), wanted, 2) << width;
    }

    // Closing the list must return keyboard focus to the search field.
    list->close();
    waitFor([&] { return search().lineEdit()->hasFocus(); });
}

} // namespace
} // namespace ferrow::test
