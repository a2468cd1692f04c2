#include "AppFixture.h"

#include "app/HistoryPanel.h"
#include "app/HistoryPanelController.h"
#include "app/PanelPlacement.h"

#include "store/BackgroundSearch.h"

#include <QTest>
#include <QWindow>

using namespace ferrow;

namespace {

class HistoryPanelControllerTest : public test::AppFixture {
protected:
    HistoryPanelController &controller()
    {
        if (!m_controller) {
            environment().settings().setPasteAutomatically(false);
            m_controller = std::make_unique<HistoryPanelController>(environment(), focus, views);
            environment().hidePanel = [this] { m_controller->hide(true); };
        }
        return *m_controller;
    }

    bool press(int key, Qt::KeyboardModifiers modifiers = {}, quint32 scanCode = 0)
    {
        return controller().handle(PanelKeyPress{key, modifiers, scanCode});
    }

    // Searches run one at a time in the order asked, whoever asks: once a search asked now
    // has answered, every search asked before it has answered too (or was dropped).
    void waitForEarlierSearches()
    {
        QObject context;
        BackgroundSearch later(items(), &context);
        bool answered = false;
        later.search(QStringLiteral("later"), 1, ClipScope::all(), [&](const ListedClips &) { answered = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 5000));
    }

    std::unique_ptr<HistoryPanelController> m_controller;
};

} // namespace

TEST_F(HistoryPanelControllerTest, ShowResetsTheModelEachTime)
{
    captureTexts({QStringLiteral("a"), QStringLiteral("b")});
    AppEnvironment &env = environment();
    controller().show();
    ASSERT_NE(controller().panel(), nullptr);
    EXPECT_TRUE(controller().panel()->isVisible());
    EXPECT_TRUE(controller().isKeyMonitorInstalled());
    EXPECT_EQ(focus.broughtForward().size(), 1);

    env.setSearchText(QStringLiteral("a"));
    env.setFilter(PanelFilter::pinned());
    env.setSelectedIndex(1);
    env.setPreviewing(true);
    controller().show();
    EXPECT_EQ(env.searchText(), "");
    EXPECT_EQ(env.filter(), PanelFilter::all());
    EXPECT_EQ(env.selectedIndex(), 0);
    EXPECT_FALSE(env.isPreviewing());
    EXPECT_EQ(env.panelGeneration(), 2);
    EXPECT_EQ(controller().panel()->size(), PanelPlacement::kPanelSize);
}

// Where a compositor runs, the corners outside the rounded panel show the desktop and are
// drawn soft; without one they are cut by a mask (issue 17).
TEST_F(HistoryPanelControllerTest, ThePanelIsTranslucentExactlyWhereACompositorRuns)
{
    for (const bool compositor : {false, true}) {
        SCOPED_TRACE(compositor);
        m_controller.reset();
        focus.setCompositor(compositor);
        controller().show();
        ASSERT_NE(controller().panel(), nullptr);
        EXPECT_EQ(controller().panel()->testAttribute(Qt::WA_TranslucentBackground), compositor);
    }
}

TEST_F(HistoryPanelControllerTest, HidingHandsTheKeyboardBackOnlyWhenAsked)
{
    const WindowRef editor{42, false};
    focus.setFrontWindow(editor);
    controller().show();
    controller().hide(true);
    EXPECT_EQ(focus.activated(), QList<WindowRef>{editor});
    EXPECT_FALSE(controller().isKeyMonitorInstalled());
    EXPECT_FALSE(controller().panel()->isVisible());

    controller().show();
    controller().hide(false);
    EXPECT_EQ(focus.activated().size(), 1) << "hiding without restoring activates nothing";

    focus.setFrontWindow(WindowRef{7, true}); // our own settings window was in front
    controller().show();
    controller().hide(true);
    EXPECT_EQ(focus.activated().size(), 1);
}

TEST_F(HistoryPanelControllerTest, LosingTheKeyboardHidesWithoutRestoringFocus)
{
    focus.setFrontWindow(WindowRef{42, false});
    controller().show();
    QWindow *panelWindow = controller().panel()->windowHandle();
    controller().keyboardMovedTo(nullptr);
    EXPECT_TRUE(controller().panel()->isVisible()) << "not hidden before it ever held the keyboard";

    controller().keyboardMovedTo(panelWindow);
    QWindow popup;
    popup.setTransientParent(panelWindow);
    controller().keyboardMovedTo(&popup);
    EXPECT_TRUE(controller().panel()->isVisible()) << "a window of the panel keeps it up";

    controller().keyboardMovedTo(nullptr); // the user clicked into another program
    EXPECT_FALSE(controller().panel()->isVisible());
    EXPECT_TRUE(focus.activated().isEmpty());
}

TEST_F(HistoryPanelControllerTest, KeysDriveThePanelModel)
{
    captureTexts({QStringLiteral("e"), QStringLiteral("d"), QStringLiteral("c"), QStringLiteral("b"),
                  QStringLiteral("a")});
    AppEnvironment &env = environment();
    controller().show();

    EXPECT_TRUE(press(Qt::Key_9, Qt::ControlModifier, 18)) << "Ctrl+9 with five clips is swallowed";
    EXPECT_EQ(pasteboard.writeCount(), 0);
    EXPECT_FALSE(press(Qt::Key_0, Qt::ControlModifier, 19));

    EXPECT_TRUE(press(Qt::Key_Right));
    EXPECT_TRUE(press(Qt::Key_Space));
    EXPECT_TRUE(env.isPreviewing());
    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_FALSE(env.isPreviewing()) << "the first Escape closes the preview";
    EXPECT_TRUE(controller().panel()->isVisible());

    EXPECT_TRUE(press(Qt::Key_P, Qt::ControlModifier));
    settleEdits();
    EXPECT_TRUE(env.recentItems()[1].pinned);

    EXPECT_TRUE(press(Qt::Key_2, Qt::ControlModifier | Qt::ShiftModifier, 11));
    EXPECT_EQ(pasteboard.writtenContent()->text(), "b");
    EXPECT_FALSE(controller().panel()->isVisible()) << "pasting hides the panel";

    controller().show();
    env.setSearchText(QStringLiteral("x"));
    EXPECT_FALSE(press(Qt::Key_Space)) << "while searching Space types";
    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_FALSE(controller().panel()->isVisible());
}

// issue 15: a key pressed right after typing acted on the list the text had outdated.
// The search's answer waits in the event queue until the test lets the loop run, as it
// does when the key event comes first.
TEST_F(HistoryPanelControllerTest, KeysRightAfterTypingActOnTheAnswerToTheText)
{
    struct Case {
        const char *name;
        QList<PanelKeyPress> keys;
        QString pasted;
    };
    const QList<Case> cases = {
        {"Return", {{Qt::Key_Return, {}, 0}}, QStringLiteral("groceries eggs")},
        {"keypad Enter", {{Qt::Key_Enter, Qt::KeypadModifier, 0}}, QStringLiteral("groceries eggs")},
        {"Shift+Return", {{Qt::Key_Return, Qt::ShiftModifier, 0}}, QStringLiteral("groceries eggs")},
        {"Ctrl+2", {{Qt::Key_2, Qt::ControlModifier, 11}}, QStringLiteral("groceries milk")},
        {"Down then Return", {{Qt::Key_Down, {}, 0}, {Qt::Key_Return, {}, 0}}, QStringLiteral("groceries milk")},
        // The paste happens before the key after it, which then has no panel to act on.
        {"Ctrl+1 then Down", {{Qt::Key_1, Qt::ControlModifier, 10}, {Qt::Key_Down, {}, 0}},
         QStringLiteral("groceries eggs")},
    };
    captureTexts({QStringLiteral("groceries milk"), QStringLiteral("groceries eggs"), QStringLiteral("alpha"),
                  QStringLiteral("beta"), QStringLiteral("gamma")});
    AppEnvironment &env = environment();
    for (const Case &c : cases) {
        controller().show();
        const int writes = pasteboard.writeCount();
        env.setSearchText(QStringLiteral("groceries"));
        for (const PanelKeyPress &key : c.keys)
            EXPECT_TRUE(controller().handle(key)) << c.name;
        EXPECT_EQ(pasteboard.writeCount(), writes) << c.name << ": nothing pasted before the answer";
        ASSERT_TRUE(QTest::qWaitFor([&] { return pasteboard.writeCount() > writes; }, 5000)) << c.name;
        EXPECT_EQ(pasteboard.writtenContent()->text(), c.pasted) << c.name;
        EXPECT_FALSE(controller().panel()->isVisible()) << c.name;
    }

    // Escape, or the panel hiding, takes back what waited: nothing is pasted later.
    for (const bool escape : {true, false}) {
        controller().show();
        const int writes = pasteboard.writeCount();
        env.setSearchText(QStringLiteral("groceries"));
        controller().handle({Qt::Key_Return, {}, 0});
        if (escape)
            controller().handle({Qt::Key_Escape, {}, 0});
        else
            controller().hide(false);
        waitForEarlierSearches();
        EXPECT_EQ(pasteboard.writeCount(), writes) << (escape ? "Escape" : "hidden");
    }
}

namespace {

// One thing the user does in the panel, or another program does meanwhile.
struct PanelStep {
    enum class Kind { type, press, copy } kind;
    QString text; // typed, or copied by another program
    PanelKeyPress key;
    // Then waits until the list shown is answered again (copies always wait).
    bool awaitsList = false;
};

PanelStep typed(const QString &text, bool awaitsList = false)
{
    return {PanelStep::Kind::type, text, {}, awaitsList};
}

PanelStep pressed(int key, Qt::KeyboardModifiers modifiers = {}, bool awaitsList = false)
{
    return {PanelStep::Kind::press, {}, {key, modifiers, 0}, awaitsList};
}

PanelStep copied(const QString &text)
{
    return {PanelStep::Kind::copy, text, {}, true};
}

} // namespace

// issue 22: every change of the list shown (the user's own pin, another program's copy)
// moved the selection to the first clip, so the next key acted on a clip the user never
// chose; and a key queued while typing was overtaken by one pressed after it.
TEST_F(HistoryPanelControllerTest, KeysActOnTheChosenClipWhileTheListChanges)
{
    struct Case {
        const char *name;
        QList<PanelStep> steps;
        QString pasted;
        QStringList pinned;
    };
    const auto ctrlP = [](bool awaitsList) { return pressed(Qt::Key_P, Qt::ControlModifier, awaitsList); };
    const QString groceries = QStringLiteral("groceries");
    const QList<Case> cases = {
        {"nothing typed: Right, another program copies, Return",
         {pressed(Qt::Key_Right), copied(QStringLiteral("delta")), pressed(Qt::Key_Return)},
         QStringLiteral("beta"), {}},
        {"Down, a copy the search does not list, Return",
         {typed(groceries, true), pressed(Qt::Key_Down), copied(QStringLiteral("epsilon")), pressed(Qt::Key_Return)},
         QStringLiteral("groceries milk"), {}},
        {"Down, Ctrl+P twice as the search runs again after each, Return",
         {typed(groceries, true), pressed(Qt::Key_Down), ctrlP(true), ctrlP(true), pressed(Qt::Key_Return)},
         QStringLiteral("groceries milk"), {}},
        {"Down queued while typing, the text back to the query listed, Return",
         {typed(groceries, true), typed(QStringLiteral("groceriesx")), pressed(Qt::Key_Down), typed(groceries),
          pressed(Qt::Key_Return)},
         QStringLiteral("groceries milk"), {}},
        {"Down, a copy the search lists, Return",
         {typed(groceries, true), pressed(Qt::Key_Down), copied(QStringLiteral("groceries bread")),
          pressed(Qt::Key_Return)},
         QStringLiteral("groceries milk"), {}},
    };
    captureTexts({QStringLiteral("groceries milk"), QStringLiteral("groceries eggs"), QStringLiteral("alpha"),
                  QStringLiteral("beta"), QStringLiteral("gamma")});
    AppEnvironment &env = environment();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        controller().show();
        const int writes = pasteboard.writeCount();
        for (const PanelStep &step : c.steps) {
            QSignalSpy results(&env, &AppEnvironment::searchResultsChanged);
            QSignalSpy recent(&env, &AppEnvironment::recentItemsChanged);
            switch (step.kind) {
            case PanelStep::Kind::type:
                env.setSearchText(step.text);
                break;
            case PanelStep::Kind::press:
                EXPECT_TRUE(controller().handle(step.key));
                // A key's edit (Ctrl+P) is written on a worker: the list to wait for is the
                // one that follows the write, not one already on its way.
                env.waitForEdits();
                recent.clear();
                break;
            case PanelStep::Kind::copy:
                copyText(step.text);
                break;
            }
            if (step.awaitsList && step.kind == PanelStep::Kind::type) {
                ASSERT_TRUE(!results.isEmpty() || results.wait(5000));
            } else if (step.awaitsList) {
                // The history changed: the recent list comes again, and a search asked again
                // has answered once every search asked before a later one has (an unchanged
                // answer leaves the list as it was and announces nothing).
                ASSERT_TRUE(!recent.isEmpty() || recent.wait(5000));
                if (env.isSearching())
                    waitForEarlierSearches();
            }
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return pasteboard.writeCount() > writes; }, 5000));
        EXPECT_EQ(pasteboard.writtenContent()->text(), c.pasted);
        QStringList pinned;
        for (const ClipboardItem &item : items().recent(100))
            if (item.pinned)
                pinned << item.text.value_or(QString());
        EXPECT_EQ(pinned, c.pinned);
    }
}

// issue 24: a search left behind by hiding the panel ran again on every copy, unseen,
// and held its results until the panel showed again.
TEST_F(HistoryPanelControllerTest, AHiddenPanelRunsNoSearchAndHoldsNoResults)
{
    captureTexts({QStringLiteral("groceries milk"), QStringLiteral("groceries eggs"), QStringLiteral("alpha")});
    AppEnvironment &env = environment();
    const QList<std::pair<const char *, std::function<void()>>> hides = {
        {"hidden", [&] { controller().hide(false); }},
        {"closed by the window manager", [&] { controller().panel()->close(); }},
    };
    for (const auto &[name, hide] : hides) {
        SCOPED_TRACE(name);
        controller().show();
        searchFor(QStringLiteral("groceries"));
        ASSERT_FALSE(env.searchResults().isEmpty());
        hide();
        EXPECT_FALSE(controller().isKeyMonitorInstalled());
        EXPECT_TRUE(env.searchResults().isEmpty()) << "results are released";
        EXPECT_EQ(env.visibleItems().size(), env.recentItems().size());

        QSignalSpy searched(&env, &AppEnvironment::searchResultsChanged);
        const QString copy = QStringLiteral("groceries bread, ") + QString::fromUtf8(name);
        copyText(copy);
        ASSERT_TRUE(QTest::qWaitFor([&] { return env.recentItems().first().text == copy; }, 5000));
        waitForEarlierSearches();
        EXPECT_TRUE(searched.isEmpty()) << "a copy runs no search";
        EXPECT_TRUE(env.searchResults().isEmpty());
    }
    // Shown again, it searches as before.
    controller().show();
    searchFor(QStringLiteral("groceries"));
    EXPECT_EQ(env.searchResults().size(), 4);
}

// The Pinned and pinboard lists are asked for again after every change of the history;
// hidden, the panel asks for them no more than for a search.
TEST_F(HistoryPanelControllerTest, AHiddenPanelAsksForNoFiltersListEither)
{
    captureTexts({QStringLiteral("alpha"), QStringLiteral("beta")});
    AppEnvironment &env = environment();
    env.setClipPinned(env.recentItems().last().id, true);
    controller().show();
    env.setFilter(PanelFilter::pinned());
    ASSERT_TRUE(QTest::qWaitFor([&] { return env.searchResults().size() == 1; }, 5000));
    controller().hide(false);
    EXPECT_TRUE(env.searchResults().isEmpty()) << "the list is released";

    QSignalSpy asked(&env, &AppEnvironment::searchResultsChanged);
    copyText(QStringLiteral("gamma"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return env.recentItems().first().text == QStringLiteral("gamma"); }, 5000));
    waitForEarlierSearches();
    EXPECT_TRUE(asked.isEmpty()) << "a copy asks for no list";
}

TEST_F(HistoryPanelControllerTest, KeyMonitorActsOnlyOnThePanelsKeys)
{
    captureTexts({QStringLiteral("only")});
    controller().show();
    QWidget other;
    QTest::keyClick(&other, Qt::Key_Tab);
    EXPECT_EQ(environment().filter(), PanelFilter::all()) << "keys of other windows are never touched";
    QTest::keyClick(controller().panel()->content(), Qt::Key_Tab);
    EXPECT_EQ(environment().filter(), PanelFilter::pinned());
}

TEST(PanelPlacement, CentresAndRaisesOnTheAvailableArea)
{
    EXPECT_EQ(PanelPlacement::frameOn(QRect(0, 0, 1920, 1080)), QRect(520, 185, 880, 580));
    EXPECT_EQ(PanelPlacement::frameOn(QRect(1920, 30, 1280, 994)), QRect(2120, 177, 880, 580))
        << "a second display to the right, below a top bar";
}
