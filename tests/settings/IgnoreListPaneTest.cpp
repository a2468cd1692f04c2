/*
 * Tests the ignore-list pane. It checks the static sort rule and how rows name installed and
 * missing applications. Inside the application fixture, it checks that the list the pane writes to
 * settings is the one the capture loop filters by. The fixture builds the pane lazily over the
 * one-entry application list and swaps the app chooser for one returning the test's chosen value,
 * where an empty optional stands for a cancelled chooser. copyIn sets the current source app and
 * reports whether a copy grew the history, so each assertion checks capture itself.
 */
#include "settings/IgnoreListPane.h"

#include "SettingsFakes.h"

#include "app/AppFixture.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>

namespace ferrow::test {
namespace {

TEST(IgnoreListPaneRules, SortsByCodeUnitsUpperCaseFirst)
{
    const QSet<QString> ids{QStringLiteral("com.b.App"), QStringLiteral("com.a.app"), QStringLiteral("com.B.app"),
                            QStringLiteral("org.gnome.TextEditor")};
    // Sorting compares UTF-16 code units, so capital B (0x42) precedes lower-case a (0x61). The
    // order is com.B.app, then com.a.app, then com.b.App, with the org. id last.
    EXPECT_EQ(IgnoreListPane::sorted(ids), (QStringList{QStringLiteral("com.B.app"), QStringLiteral("com.a.app"),
                                                        QStringLiteral("com.b.App"), QStringLiteral("org.gnome.TextEditor")}));
}

// One installed application.
const QList<DesktopEntry> kApps{{QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor"), {}, {}}};

TEST(IgnoreListPaneRows, RowsNameInstalledAppsAndShowTheIdOfMissingOnes)
{
    SettingsFakes fakes;
    fakes.settings.setIgnoredBundleIDs({QStringLiteral("org.gnome.TextEditor"), QStringLiteral("gone.app")});
    IgnoreListPane pane(fakes.settings, fakes.sourceApps, kApps);
    EXPECT_EQ(pane.displayName(QStringLiteral("org.gnome.TextEditor")), QStringLiteral("Text Editor"));
    EXPECT_EQ(pane.displayName(QStringLiteral("gone.app")), QStringLiteral("gone.app"));
    QWidget *row = pane.list()->itemWidget(pane.list()->item(0));
    // The missing id is shown by its id and lands in the first row, because "gone.app" sorts
    // before the org. id ('g' before 'o').
    EXPECT_EQ(row->findChild<QLabel *>(QStringLiteral("name"))->text(), QStringLiteral("gone.app"));
}

// The pane in the application: the capture loop follows the list the pane writes.
class IgnoreListPaneTest : public AppFixture {
protected:
    IgnoreListPane &pane()
    {
        if (!m_pane) {
            m_pane = std::make_unique<IgnoreListPane>(environment().settings(), sourceApps, kApps);
            // The chooser returns whatever chosen holds at click time, so a test sets it before
            // pressing addApp.
            m_pane->setChooser([this](QWidget *) { return chosen; });
        }
        return *m_pane;
    }
    QPushButton *button(const char *name) { return pane().findChild<QPushButton *>(QLatin1String(name)); }
    QStringList listed()
    {
        QStringList ids;
        // Collects the id kept in each row's UserRole data, in display order, rather than the
        // visible name.
        for (int row = 0; row < pane().list()->count(); ++row)
            ids.append(pane().list()->item(row)->data(Qt::UserRole).toString());
        return ids;
    }
    // A copy made in the given application; true when it was recorded.
    bool copyIn(const QString &id)
    {
        sourceApps.setCurrent(SourceApp{id, id, {}});
        const qint64 before = items().count();
        // A counter makes every copied text distinct, so repeated copies in one application never
        // share a text.
        copyText(QStringLiteral("copied in ") + id + QString::number(++m_copies));
        return items().count() > before;
    }

    std::optional<QStringList> chosen;
    std::unique_ptr<IgnoreListPane> m_pane;
    int m_copies = 0;
};

TEST_F(IgnoreListPaneTest, AddingWritesEachAppAndTheNextCaptureIgnoresThem)
{
    QSignalSpy writes(&environment().settings(), &SettingsStore::ignoredBundleIDsChanged);
    // Remove starts disabled because nothing is selected.
    EXPECT_FALSE(button("remove")->isEnabled());
    chosen = QStringList{QStringLiteral("org.gnome.TextEditor"), QString(), QStringLiteral("xterm")};
    button("addApp")->click();

    EXPECT_EQ(writes.count(), 2); // the entry without an id is skipped
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("org.gnome.TextEditor"), QStringLiteral("xterm")}));
    // The raw stored list holds both ids, so the addition is persisted and not only held in the
    // pane.
    EXPECT_EQ(defaults.value(QLatin1String(SettingsStore::Keys::ignoredBundleIDs)).toStringList().size(), 2);
    EXPECT_FALSE(copyIn(QStringLiteral("org.gnome.TextEditor")));
    EXPECT_FALSE(copyIn(QStringLiteral("xterm")));
    EXPECT_TRUE(copyIn(QStringLiteral("org.kde.konsole")));
}

TEST_F(IgnoreListPaneTest, CancellingOrReaddingChangesNothing)
{
    environment().settings().setIgnoredBundleIDs({QStringLiteral("xterm")});
    QSignalSpy writes(&environment().settings(), &SettingsStore::ignoredBundleIDsChanged);
    // An empty optional stands for a cancelled chooser, which must write nothing.
    chosen = std::nullopt;
    button("addApp")->click();
    EXPECT_EQ(writes.count(), 0);
    EXPECT_EQ(environment().settings().ignoredBundleIDs(), QSet<QString>{QStringLiteral("xterm")});

    chosen = QStringList{QStringLiteral("xterm")};
    button("addApp")->click();
    // Adding an id already on the list leaves a single row.
    EXPECT_EQ(listed(), QStringList{QStringLiteral("xterm")});
    EXPECT_FALSE(copyIn(QStringLiteral("xterm")));
}

TEST_F(IgnoreListPaneTest, RemovingTheSelectedAppsRecordsTheirCopiesAgain)
{
    environment().settings().setIgnoredBundleIDs(
        {QStringLiteral("a.one"), QStringLiteral("b.two"), QStringLiteral("c.three")});
    // The monitor is given a filter built from the seeded ids, so the copies below show which
    // applications removal brings back into capture.
    environment().monitor().setFilter(SensitiveContentFilter{environment().settings().ignoredBundleIDs()});
    // Rows 0 and 2 are a.one and c.three in sorted order. Removing them leaves b.two, clears the
    // selection and disables Remove again.
    pane().list()->item(0)->setSelected(true);
    pane().list()->item(2)->setSelected(true);
    EXPECT_TRUE(button("remove")->isEnabled());

    button("remove")->click();
    EXPECT_EQ(listed(), QStringList{QStringLiteral("b.two")});
    EXPECT_TRUE(pane().selection().isEmpty());
    EXPECT_FALSE(button("remove")->isEnabled());
    EXPECT_TRUE(copyIn(QStringLiteral("a.one")));
    EXPECT_TRUE(copyIn(QStringLiteral("c.three")));
    EXPECT_FALSE(copyIn(QStringLiteral("b.two")));
}

} // namespace
} // namespace ferrow::test
