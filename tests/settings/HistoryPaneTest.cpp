#include "settings/HistoryPane.h"

#include "SettingsFakes.h"

#include "app/AppFixture.h"
#include "app/Housekeeping.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

namespace ferrow::test {
namespace {

using Mode = HistoryPane::Mode;
using Screen = HistoryPane::Screen;

TEST(HistoryPaneRules, LoadingReplacesOnlyTheStoredRulesLimit)
{
    const Screen edited{Mode::count, 500, 90};
    const struct {
        const char *name;
        RetentionPolicy stored;
        Screen expected;
    } rows[] = {
        {"items", RetentionPolicy::itemCount(200), {Mode::count, 200, 90}},
        {"days", RetentionPolicy::days(7), {Mode::days, 500, 7}},
        {"unlimited keeps both limits", RetentionPolicy::unlimited(), {Mode::unlimited, 500, 90}},
        {"out of range shown as stored", RetentionPolicy::days(400), {Mode::days, 500, 400}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const Screen screen = HistoryPane::loaded(edited, row.stored);
        EXPECT_TRUE(screen == row.expected);
        EXPECT_EQ(HistoryPane::policy(screen), row.stored);
    }
    EXPECT_TRUE(HistoryPane::loaded(Screen{}, SettingsStore::kDefaultRetention) == Screen{});
}

// The pane made on first use, with its "Clear History" question answered by the test,
// and the controls the tests read; each fixture says what the pane is made over.
class PaneHandles {
protected:
    virtual ~PaneHandles() = default;
    virtual std::unique_ptr<HistoryPane> makePane() = 0;

    HistoryPane &pane()
    {
        if (!m_pane) {
            m_pane = makePane();
            m_pane->setConfirmation([this](QWidget *) {
                ++confirmations;
                return confirmAnswer;
            });
        }
        return *m_pane;
    }
    void show()
    {
        pane().show();
        QCoreApplication::processEvents();
    }
    QSpinBox *stepper(const char *name) { return pane().findChild<QSpinBox *>(QLatin1String(name)); }
    QString label(const char *name) { return pane().findChild<QLabel *>(QLatin1String(name))->text(); }

    int confirmations = 0;
    bool confirmAnswer = true;
    std::unique_ptr<HistoryPane> m_pane;
};

// The pane over fakes: the settings and the storage figures, no database.
class HistoryPaneTest : public ::testing::Test, protected SettingsFakes, protected PaneHandles {
protected:
    std::unique_ptr<HistoryPane> makePane() override { return std::make_unique<HistoryPane>(settings, history); }
    QRadioButton *radio(Mode mode) { return pane().findChild<QRadioButton *>(QStringLiteral("mode%1").arg(int(mode))); }
    void store(RetentionPolicy policy) { settings.setRetention(policy); }
    // The storage answers with these figures.
    void answer(qint64 items, qint64 blobBytes)
    {
        history.figures = {items, blobBytes};
        history.deliver();
    }
};

TEST_F(HistoryPaneTest, FreshInstallShowsTheItemRuleAtTenThousand)
{
    show();
    EXPECT_TRUE(radio(Mode::count)->isChecked());
    EXPECT_EQ(stepper("countLimit")->value(), 10000);
    EXPECT_TRUE(stepper("countLimit")->isVisibleTo(&pane()));
    EXPECT_FALSE(stepper("dayLimit")->isVisibleTo(&pane()));
}

// Qt reports each value as it is set: loading the rule before its limit would store
// and prune "days 30" on the way to "days 60".
TEST_F(HistoryPaneTest, OpeningThePaneStoresNothingButTheStoredRule)
{
    store(RetentionPolicy::days(60));
    QList<RetentionPolicy> assigned;
    QObject::connect(&settings, &SettingsStore::retentionChanged, [&] { assigned.append(settings.retention()); });
    show();
    EXPECT_TRUE(radio(Mode::days)->isChecked());
    EXPECT_EQ(stepper("dayLimit")->value(), 60);
    for (const RetentionPolicy &policy : assigned)
        EXPECT_EQ(policy, RetentionPolicy::days(60));
    EXPECT_EQ(settings.retention(), RetentionPolicy::days(60));
}

// Issue 17: "73" typed by hand was kept while the arrows move in 50s.
TEST_F(HistoryPaneTest, ATypedItemLimitLandsOnTheStep)
{
    const std::pair<const char *, qint64> rows[] = {{"73", 50}, {"75", 100}, {"1249", 1250}, {"50", 50}};
    show();
    QSpinBox *box = stepper("countLimit");
    for (const auto &[typed, kept] : rows) {
        SCOPED_TRACE(typed);
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, QString::fromLatin1(typed));
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(settings.retention(), RetentionPolicy::itemCount(kept));
        EXPECT_EQ(box->value(), kept);
    }
}

TEST_F(HistoryPaneTest, KeepEverythingHidesTheStepperAndSwitchingBackRestoresTheLimit)
{
    store(RetentionPolicy::itemCount(300));
    show();
    const int applied = history.retentionCalls;
    radio(Mode::unlimited)->click();
    EXPECT_EQ(settings.retention(), RetentionPolicy::unlimited());
    EXPECT_FALSE(stepper("countLimit")->isVisibleTo(&pane()));
    EXPECT_FALSE(stepper("dayLimit")->isVisibleTo(&pane()));

    radio(Mode::days)->click();
    EXPECT_EQ(settings.retention(), RetentionPolicy::days(30));
    radio(Mode::count)->click();
    EXPECT_EQ(settings.retention(), RetentionPolicy::itemCount(300));
    EXPECT_EQ(stepper("countLimit")->value(), 300);
    EXPECT_EQ(history.retentionCalls - applied, 3) << "every change of the rule is applied at once";
}

// The Settings window outlives its closing; a hidden pane must not count the history on
// every change, and counts afresh when it is shown again. Until an answer arrives the
// labels keep the last figures.
TEST_F(HistoryPaneTest, TheFiguresFollowChangesOnlyWhileThePaneIsShown)
{
    show();
    ASSERT_EQ(history.countRequests, 1) << "showing the pane counts";
    answer(1, 0);
    EXPECT_EQ(label("itemCount"), QStringLiteral("1"));

    Q_EMIT history.figuresMayHaveChanged();
    Q_EMIT history.figuresMayHaveChanged();
    QCoreApplication::processEvents();
    EXPECT_EQ(history.countRequests, 2) << "a burst of changes is counted once";
    EXPECT_EQ(label("itemCount"), QStringLiteral("1")) << "the last figure stays meanwhile";
    answer(2, 0);
    EXPECT_EQ(label("itemCount"), QStringLiteral("2"));

    pane().hide();
    Q_EMIT history.figuresMayHaveChanged();
    QCoreApplication::processEvents();
    EXPECT_EQ(history.countRequests, 2);

    show();
    EXPECT_EQ(history.countRequests, 3);
    answer(3, 0);
    EXPECT_EQ(label("itemCount"), QStringLiteral("3"));
}

TEST_F(HistoryPaneTest, EmptyHistoryShowsZeroItemsAndZeroBytes)
{
    show();
    answer(0, 0);
    EXPECT_EQ(label("itemCount"), QStringLiteral("0"));
    EXPECT_EQ(label("blobBytes"), QStringLiteral("Zero KB"));
}

// Issue 22: the note did not say that, signed in, the clear reaches every device.
TEST_F(HistoryPaneTest, ClearHistoryAsksFirstAndItsNoteSaysItReachesOtherDevices)
{
    show();
    const QLabel *note = pane().findChild<QLabel *>(QStringLiteral("clearNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->text().contains(QStringLiteral("deleted on your other devices too")));
    QPushButton *clear = pane().findChild<QPushButton *>(QStringLiteral("clearHistory"));
    confirmAnswer = false;
    clear->click();
    EXPECT_EQ(history.clearCalls, 0);
    confirmAnswer = true;
    clear->click();
    EXPECT_EQ(confirmations, 2);
    EXPECT_EQ(history.clearCalls, 1);
}

// The pane in the application: its rule prunes the real history and its figures count it.
class HistoryPaneInAppTest : public AppFixture, protected PaneHandles {
protected:
    std::unique_ptr<HistoryPane> makePane() override
    {
        return std::make_unique<HistoryPane>(environment().settings(), environment().historyStorage());
    }
    // The figures are counted on a worker and arrive a little later.
    bool shows(const char *name, const QString &text)
    {
        return QTest::qWaitFor([&] { return label(name) == text; }, 5000);
    }
    void store(RetentionPolicy policy) { environment().settings().setRetention(policy); }
};

TEST_F(HistoryPaneInAppTest, ALimitOutsideTheStepperRangeIsShownAndKept)
{
    store(RetentionPolicy::itemCount(20));
    captureTexts({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    show();
    EXPECT_EQ(stepper("countLimit")->value(), 20);
    EXPECT_EQ(environment().settings().retention(), RetentionPolicy::itemCount(20));
    stepper("countLimit")->stepUp();
    EXPECT_EQ(environment().settings().retention(), RetentionPolicy::itemCount(50)) << "back on the step";
}

TEST_F(HistoryPaneInAppTest, SteppingDownPrunesAtOnceAndKeepsPinnedClips)
{
    store(RetentionPolicy::itemCount(100));
    QStringList texts;
    for (int i = 0; i < 60; ++i)
        texts.append(QStringLiteral("clip %1").arg(i));
    captureTexts(texts);
    const ClipboardItem oldest = items().recent(100).last();
    items().setPinned(true, oldest.id);
    show();
    EXPECT_TRUE(shows("itemCount", QStringLiteral("60")));

    QSignalSpy pruned(&environment().housekeeping(), &Housekeeping::retentionFinished);
    stepper("countLimit")->stepDown(); // asks the worker and returns
    // The run that stored 100 may still report first; wait for the one that pruned.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pruned.isEmpty() && pruned.last().at(0).toLongLong() > 0; }, 5000));
    EXPECT_EQ(environment().settings().retention(), RetentionPolicy::itemCount(50));
    EXPECT_EQ(items().count(), 51); // the 50 newest unpinned and the pinned one
    EXPECT_TRUE(shows("itemCount", QStringLiteral("51")));
    EXPECT_EQ(stepper("countLimit")->minimum(), HistoryPane::kCountMin);
    EXPECT_EQ(stepper("countLimit")->singleStep(), HistoryPane::kCountStep);
}

TEST_F(HistoryPaneInAppTest, ClearHistoryAsksThenKeepsOnlyPinnedClipsAndTheirFiles)
{
    copyText(QStringLiteral("rich"), {{QStringLiteral("text/rtf"), QByteArrayLiteral("{\\rtf1 rich}")}});
    copyText(QStringLiteral("pinned"), {{QStringLiteral("text/rtf"), QByteArrayLiteral("{\\rtf1 pinned}")}});
    captureTexts({QStringLiteral("plain")});
    const QList<ClipboardItem> recent = items().recent(10);
    const auto pinned = std::find_if(recent.cbegin(), recent.cend(),
                                     [](const ClipboardItem &item) { return item.text == QStringLiteral("pinned"); });
    items().setPinned(true, pinned->id);
    ASSERT_EQ(blobFiles().size(), 2);
    show();
    QPushButton *clear = pane().findChild<QPushButton *>(QStringLiteral("clearHistory"));

    confirmAnswer = false;
    clear->click();
    EXPECT_EQ(items().count(), 3);

    confirmAnswer = true;
    QSignalSpy swept(&environment().housekeeping(), &Housekeeping::blobGarbageCollected);
    clear->click();
    ASSERT_TRUE(swept.wait(5000));
    EXPECT_EQ(confirmations, 2);
    EXPECT_EQ(items().count(), 1);
    EXPECT_TRUE(shows("itemCount", QStringLiteral("1")));
    EXPECT_EQ(blobFiles(), QStringList{pinned->blobPath.value()});
}

// The Settings window outlives its closing; a hidden pane must not count the history on
// every capture, and counts afresh when it is shown again.
TEST_F(HistoryPaneInAppTest, TheFiguresFollowNewClipsOnlyWhileThePaneIsShown)
{
    show();
    QSignalSpy delivered(&environment(), &AppEnvironment::recentItemsChanged);
    captureTexts({QStringLiteral("a")});
    ASSERT_TRUE(delivered.count() > 0 || delivered.wait(5000));
    EXPECT_TRUE(shows("itemCount", QStringLiteral("1")));

    pane().hide();
    delivered.clear();
    captureTexts({QStringLiteral("b")});
    ASSERT_TRUE(delivered.count() > 0 || delivered.wait(5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(label("itemCount"), QStringLiteral("1"));

    show();
    EXPECT_TRUE(shows("itemCount", QStringLiteral("2")));
}

} // namespace
} // namespace ferrow::test
