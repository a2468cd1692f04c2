#include "PanelFixture.h"

#include "panel/Palette.h"
#include "panel/PanelRender.h"

#include <QDir>

namespace ferrow::test {
namespace {

class PanelRenderTest : public PanelFixture {
protected:
    AppEnvironment &snapshotEnvironment()
    {
        AppEnvironment &env = environment(/*snapshot=*/true);
        storeEveryKind();
        // The selection followed the first clip down as the others arrived; a showing
        // starts at the newest.
        env.setSelectedIndex(0);
        return env;
    }

    // Screenshot-style pictures for a person to look at; written next to the test binary.
    static void keep(const QImage &image, const QString &name)
    {
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/panel-screenshots");
        QDir().mkpath(folder);
        image.save(folder + u'/' + name);
    }
};

TEST_F(PanelRenderTest, RendersThePaddedPanelAtScaleTwo)
{
    AppEnvironment &env = snapshotEnvironment();
    for (const bool dark : {true, false}) {
        const QImage image = PanelRender::render(env, dark);
        keep(image, dark ? QStringLiteral("1-grid-dark.png") : QStringLiteral("2-grid-light.png"));
        EXPECT_EQ(image.size(), QSize(1872, 1272));
        // The backdrop at a corner, outside the panel's rounded corner too.
        EXPECT_EQ(image.pixelColor(4, 4), dark ? QColor(43, 48, 59) : QColor(199, 208, 222));
        EXPECT_EQ(image.pixelColor(2 * 28 + 2, 2 * 28 + 2), image.pixelColor(4, 4));
        // The first tile is selected: its left edge in the accent colour (panel x 16, grid y ~ 100).
        const Palette palette{dark};
        bool accentEdge = false;
        for (int y = 2 * (28 + 150); y < 2 * (28 + 200) && !accentEdge; ++y)
            accentEdge = image.pixelColor(2 * (28 + 16) + 1, y) == palette.accent();
        EXPECT_TRUE(accentEdge);
        // The second tile is not.
        bool plainEdge = true;
        const int secondLeft = 2 * (28 + 16) + qRound(2 * ((880 - 52) / 3.0 + 10)) + 1;
        for (int y = 2 * (28 + 150); y < 2 * (28 + 200); ++y)
            plainEdge = plainEdge && image.pixelColor(secondLeft, y) != palette.accent();
        EXPECT_TRUE(plainEdge);
    }
}

TEST_F(PanelRenderTest, PreviewCardAndEmptySearchShowInTheRender)
{
    AppEnvironment &env = snapshotEnvironment();
    const QImage grid = PanelRender::render(env, true);
    env.setPreviewing(true);
    const QImage preview = PanelRender::render(env, true);
    // Between two rows of tiles lies the panel base; with the card up, its fill, at once
    // (a render sees no transition).
    const QPoint gap(2 * (28 + 440), 2 * (28 + 272));
    EXPECT_EQ(preview.pixelColor(gap), QColor(27, 30, 37));
    EXPECT_NE(grid.pixelColor(gap), preview.pixelColor(gap));
    env.setPreviewing(false);
    searchFor(QStringLiteral("nothing like this"));
    const QImage empty = PanelRender::render(env, false);
    // No tiles: the grid's area is the panel base, apart from the centred message.
    const QColor base = empty.pixelColor(2 * (28 + 100), 2 * (28 + 300));
    EXPECT_EQ(empty.pixelColor(2 * (28 + 700), 2 * (28 + 160)), base);
    EXPECT_NE(grid.pixelColor(2 * (28 + 100), 2 * (28 + 160)), empty.pixelColor(2 * (28 + 100), 2 * (28 + 160)));
}

TEST_F(PanelRenderTest, SearchTextIsFollowedByTheClearSymbolOnlyWhenSet)
{
    AppEnvironment &env = snapshotEnvironment();
    const Palette palette{true};
    // The right half of the search box, on its centre line (header: 14 above, 40 high).
    const auto hasTertiaryMark = [&](const QImage &image) {
        const int y = 2 * (28 + 14 + 20);
        for (int x = 2 * (28 + 500); x < 2 * (28 + 780); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - palette.textTertiary().red()) <= 6 &&
                std::abs(c.green() - palette.textTertiary().green()) <= 6 &&
                std::abs(c.blue() - palette.textTertiary().blue()) <= 6)
                return true;
        }
        return false;
    };
    EXPECT_FALSE(hasTertiaryMark(PanelRender::render(env, true)));
    env.setSearchText(QStringLiteral("zebra"));
    EXPECT_TRUE(hasTertiaryMark(PanelRender::render(env, true)));
}

TEST_F(PanelRenderTest, WritesTheStatesAPersonChecks)
{
    AppEnvironment &env = snapshotEnvironment();
    env.setSelectedIndex(1);
    env.setPreviewing(true);
    keep(PanelRender::render(env, true), QStringLiteral("3-preview-dark.png"));
    keep(PanelRender::render(env, false), QStringLiteral("4-preview-light.png"));
    env.setPreviewing(false);
    const Folder work = createFolder(QStringLiteral("Work & Play"));
    items().move(env.recentItems()[2].id, work.id);
    waitFor([&] { return env.recentItems()[2].folderID.has_value(); });
    env.setFilter(PanelFilter::folder(work.id));
    keep(PanelRender::render(env, true), QStringLiteral("5-pinboard-dark.png"));
    env.setFilter(PanelFilter::all());
    keep(PanelRender::render(env, false), QStringLiteral("6-folder-tag-light.png"));
    searchFor(QStringLiteral("zebra crossing"));
    keep(PanelRender::render(env, true), QStringLiteral("7-no-results-dark.png"));
    env.setSearchText(QString());
    for (int index = 0; index < 8; ++index) {
        env.setSelectedIndex(index);
        env.setPreviewing(true);
        keep(PanelRender::render(env, index % 2 == 0), QStringLiteral("preview-%1.png").arg(index));
    }
}

} // namespace
} // namespace ferrow::test
