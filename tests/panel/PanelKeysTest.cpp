/*
 * Drives the real history panel controller with key presses over thirty text clips and checks the
 * selection, the scroll position, pasting and the search filter. SetUp captures the clips oldest
 * first, so "clip 0" is listed first at index 0, and "clip N" sits at index N. press sends each
 * key through controller->handle rather than through widget focus. The environment's show and hide
 * hooks are pointed at the controller, so a paste that hides the panel goes through the same path
 * a user's key would.
 */
#include "PanelFixture.h"

#include "app/AppViews.h"
#include "app/HistoryPanel.h"
#include "app/HistoryPanelController.h"

#include "panel/ClipGridView.h"
#include "panel/HistoryPanelView.h"
#include "panel/PanelHeader.h"
#include "panel/SearchField.h"

#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>

namespace ferrow::test {
namespace {

// The production panel view inside the real panel window and its key map.
class PanelViews : public AppViews {
public:
    // Only the panel view is real; the settings and onboarding windows are null and screenshots
    // are not run, which these tests never reach.
    QWidget *createPanelView(AppEnvironment &environment) override
    {
        return new HistoryPanelView(environment, true, /*reduceMotion=*/true);
    }
    std::unique_ptr<QWidget> createSettingsWindow(AppEnvironment &) override { return nullptr; }
    std::unique_ptr<QWidget> createOnboardingWindow(AppEnvironment &, std::function<void()>) override
    {
        return nullptr;
    }
    int runScreenshots(const QString &) override { return 1; }
};

class PanelKeysTest : public PanelFixture {
protected:
    void SetUp() override
    {
        // Called first so env exists before clips are captured and before the controller is built
        // over *env.
        environment();
        // Counting down captures "clip 29" first, so "clip 0" ends up newest at index 0.
        for (int i = 29; i >= 0; --i)
            items().capture(clip(ContentType::Text, QStringLiteral("clip %1").arg(i)));
        // The controller is built only once all thirty clips are listed, so it starts from the
        // full set.
        waitFor([&] { return env->recentItems().size() == 30; });
        controller = std::make_unique<HistoryPanelController>(*env, focus, views);
        env->showPanel = [this] { controller->show(); };
        env->hidePanel = [this] { controller->hide(true); };
        controller->show();
    }

    // The cast holds because PanelViews always makes the panel's content a HistoryPanelView.
    HistoryPanelView &view() { return *static_cast<HistoryPanelView *>(controller->panel()->content()); }
    bool press(int key, Qt::KeyboardModifiers modifiers = {}) { return controller->handle({key, modifiers, 0}); }
    QString pasted() const
    {
        // Empty until something has been written to the fake pasteboard.
        return pasteboard.writtenContent() ? pasteboard.writtenContent()->text() : QString();
    }

    PanelViews views;
    std::unique_ptr<HistoryPanelController> controller;
};

TEST_F(PanelKeysTest, ArrowsMoveThroughThreeColumnsAndScrollTheSelectionIntoView)
{
    ClipGridView &grid = *view().grid();
    // Three columns: Right goes from 0 to 1, Down adds three (4), Left takes one (3), and five
    // more Downs reach 3 + 15 = 18.
    press(Qt::Key_Right);
    EXPECT_EQ(env->selectedIndex(), 1);
    press(Qt::Key_Down);
    EXPECT_EQ(env->selectedIndex(), 4);
    press(Qt::Key_Left);
    EXPECT_EQ(env->selectedIndex(), 3);
    for (int i = 0; i < 5; ++i)
        press(Qt::Key_Down);
    EXPECT_EQ(env->selectedIndex(), 18);
    const QRectF selected = grid.tileRect(18);
    // The selected tile must lie fully inside the viewport, and the scroll bar has moved to put it
    // there; 0.5 allows for fractional tile edges.
    EXPECT_GE(selected.top(), 0);
    EXPECT_LE(selected.bottom(), grid.viewport()->height() + 0.5);
    EXPECT_GT(grid.verticalScrollBar()->value(), 0);

    // Shown again: back at the top, the first clip selected, the caret in the search field.
    controller->hide(false);
    controller->show();
    EXPECT_EQ(env->selectedIndex(), 0);
    EXPECT_EQ(grid.verticalScrollBar()->value(), 0);
    waitFor([&] { return view().header()->searchField()->lineEdit()->hasFocus(); });
}

TEST_F(PanelKeysTest, ReturnShiftReturnAndQuickPasteDigits)
{
    press(Qt::Key_Right);
    // Index 1 holds "clip 1"; after the paste the panel is hidden.
    press(Qt::Key_Return);
    EXPECT_EQ(pasted(), QStringLiteral("clip 1"));
    EXPECT_FALSE(controller->panel()->isVisible());

    controller->show();
    // Ctrl+3 pastes the third clip, index 2, without moving the selection.
    press(Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(pasted(), QStringLiteral("clip 2"));

    controller->show();
    press(Qt::Key_Down);
    // Down from index 0 selects 3; Shift+Return pastes it as plain text only, with no HTML.
    press(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(pasted(), QStringLiteral("clip 3"));
    EXPECT_FALSE(pasteboard.writtenContent()->hasHtml());
}

TEST_F(PanelKeysTest, TypingSearchesAndTabCyclesTheFilterBackToTheTop)
{
    QLineEdit *field = view().header()->searchField()->lineEdit();
    // Typing goes into the real line edit, and the environment's search text follows it.
    QTest::keyClicks(field, QStringLiteral("clip 2"));
    EXPECT_EQ(env->searchText(), QStringLiteral("clip 2"));
    waitForTypedSearch();
    ASSERT_EQ(env->visibleItems().size(), 11) << "clip 2 and clip 20 to 29";
    EXPECT_EQ(env->visibleItems().front().text, QStringLiteral("clip 2"));
    env->setSearchText(QString());
    // Clearing the search and selecting far down scrolls the grid, so the Tab below has a scroll
    // position to reset.
    env->setSelectedIndex(27);
    ASSERT_GT(view().grid()->verticalScrollBar()->value(), 0);
    press(Qt::Key_Tab);
    EXPECT_EQ(env->filter(), PanelFilter::pinned());
    EXPECT_EQ(view().grid()->verticalScrollBar()->value(), 0);
}

} // namespace
} // namespace ferrow::test
