#include "PanelFixture.h"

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
        // The backdrop at a corner, the panel base inside it.
        EXPECT_EQ(image.pixelColor(4, 4), dark ? QColor(43, 48, 59) : QColor(199, 208, 222));
    }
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
    env.setSearchText(QStringLiteral("zebra crossing"));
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
