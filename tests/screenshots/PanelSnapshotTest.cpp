/*
 * Tests PanelSnapshot's rendering pass over its sample app environment. The renderer passed in
 * records what the environment shows at each picture (theme, preview, visible count, selected
 * text) and returns a small grey image, so the first test checks the sequence of seven panel
 * states, the files written and that the search is reset afterwards. The second checks that a
 * renderer returning a null image stops the pass with a failure naming the file.
 */
#include "screenshots/PanelSnapshot.h"

#include "app/AppEnvironment.h"
#include "support/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>

namespace ferrow::test {
namespace {

// What the panel showed when one picture was taken.
struct Shot {
    bool dark = false;
    bool previewing = false;
    // Number of clips the panel shows at that picture.
    qsizetype visible = 0;
    QString selected; // the selected clip's text; empty when none is selected or it has none
    // Defaulted equality lets EXPECT_EQ compare whole lists of shots; operator<< prints a shot
    // such as "dark grid 12 [text]", with the selected text cut to 24 characters.
    friend bool operator==(const Shot &, const Shot &) = default;
    friend std::ostream &operator<<(std::ostream &out, const Shot &s)
    {
        return out << (s.dark ? "dark" : "light") << (s.previewing ? " preview " : " grid ") << s.visible << " ["
                   << s.selected.left(24).toStdString() << "]";
    }
};

TEST(PanelSnapshotTest, EachPanelPictureShowsTheStateItIsNamedFor)
{
    TempDir temp;
    const PanelSnapshot::Environment snapshot(temp.path());
    AppEnvironment &env = snapshot.app();
    EXPECT_TRUE(env.isSnapshot());
    EXPECT_TRUE(env.accessibilityGranted());
    // The environment makes exactly one folder of its own under the given path.
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1) << "one folder per run";

    QList<Shot> shots;
    // Called once per picture, in file order, with the environment already set to that picture's
    // state and dark telling which theme to draw.
    PanelSnapshot::renderPanels(env, temp.path(), [&shots](AppEnvironment &e, bool dark) {
        const std::optional<ClipboardItem> item = e.selectedItem();
        shots << Shot{dark, e.isPreviewing(), e.visibleItems().size(), item ? item->text.value_or(QString()) : QString()};
        QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::gray);
        return image;
    });

    // The newest clip's text, which is selected in the grid pictures and in the pinboard picture.
    const QString link = env.recentItems().first().text.value_or(QString());
    const QString snippet = QStringLiteral("func paste(_ clip: Clip) async throws {\n"
                                           "    guard let text = clip.text else { return }\n"
                                           "    try await pasteboard.write(text)\n}");
    // One entry per file name checked below, in the same order; 12 is the whole sample history, 2
    // a kind filter or a folder, 0 a search that matches nothing.
    const QList<Shot> expected{
        {true, false, 12, link},        // 1: as created, newest clip selected
        {false, false, 12, link},       // 2
        {true, true, 12, snippet},      // 3: the newest code clip previewed
        {false, true, 12, "#6B94FF"},   // 4: the newest colour clip previewed
        {false, false, 2, snippet},     // 5: the two code clips
        {true, false, 2, link},         // 6: the two clips of "Snippets"
        {true, false, 0, QString()},    // 7: no search result
    };
    EXPECT_EQ(shots, expected);
    EXPECT_TRUE(env.searchText().isEmpty()) << "the search is cleared afterwards";
    // After the pass all 12 clips are visible again.
    EXPECT_EQ(env.visibleItems().size(), 12);
    for (const char *name : {"1-grid-dark.png", "2-grid-light.png", "3-preview-code-dark.png",
                             "4-preview-color-light.png", "5-filter-code-light.png", "6-pinboard-dark.png",
                             "7-no-results-dark.png"})
        EXPECT_TRUE(QFileInfo::exists(QDir(temp.path()).filePath(QLatin1String(name)))) << name;
}

TEST(PanelSnapshotTest, ARendererWithoutAnImageFailsNamingTheFile)
{
    TempDir temp;
    const PanelSnapshot::Environment snapshot(temp.path());
    try {
        // The renderer returns a null image for the first picture, so the pass stops there and the
        // message names 1-grid-dark.png.
        PanelSnapshot::renderPanels(snapshot.app(), temp.path(), [](AppEnvironment &, bool) { return QImage(); });
        // Reached only if renderPanels returns without throwing.
        FAIL() << "expected a failure";
    } catch (const PanelSnapshot::Failure &failure) {
        EXPECT_EQ(failure.description(), "renderer produced no image for 1-grid-dark.png");
    }
}

} // namespace
} // namespace ferrow::test
