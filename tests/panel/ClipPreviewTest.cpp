#include "PanelFixture.h"

#include "panel/ClipPreview.h"
#include "panel/HistoryPanelView.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>

namespace ferrow::test {
namespace {

class ClipPreviewTest : public PanelFixture {
protected:
    HistoryPanelView &panel(bool snapshot = false)
    {
        view = std::make_unique<HistoryPanelView>(environment(snapshot), true, /*reduceMotion=*/true);
        view->show();
        return *view;
    }

    // Every plain text the card's labels and text views carry.
    QStringList texts(QWidget *root)
    {
        QStringList found;
        for (QLabel *label : root->findChildren<QLabel *>())
            found << label->text();
        for (QPlainTextEdit *edit : root->findChildren<QPlainTextEdit *>())
            found << edit->toPlainText();
        return found;
    }

    std::unique_ptr<HistoryPanelView> view;
};

TEST_F(ClipPreviewTest, ShowsOnlyWithASelectedClipAndClosesFromTheBackdropNotTheCard)
{
    panel();
    env->setPreviewing(true);
    EXPECT_FALSE(view->isPreviewShown()); // nothing to show
    storeText(QStringLiteral("hello"));
    env->setSelectedIndex(0);
    env->setPreviewing(true);
    ASSERT_TRUE(view->isPreviewShown());
    ClipPreview *card = view->preview();
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, card->height() / 2));
    EXPECT_TRUE(env->isPreviewing());
    QTest::mouseClick(view->previewLayer(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(env->isPreviewing());
    EXPECT_FALSE(view->isPreviewShown());

    env->setPreviewing(true);
    view->preview()->closeButton()->click();
    EXPECT_FALSE(env->isPreviewing());
    EXPECT_EQ(env->selectedIndex(), 0);
}

TEST_F(ClipPreviewTest, ContentForEveryKind)
{
    storeEveryKind();
    panel();
    const struct {
        ClipKind kind;
        QStringList shown; // texts that must appear on the card
        QString detail;
    } cases[] = {
        {ClipKind::Text, {QStringLiteral("Meeting notes\nBring the slides\nAsk about the budget")},
         QStringLiteral("51 bytes · 51 characters · 3 lines")},
        {ClipKind::Link, {QStringLiteral("example.com"), QStringLiteral("https://www.example.com/docs/guide?lang=en")}, {}},
        {ClipKind::Email, {QStringLiteral("ada@example.com")}, {}},
        {ClipKind::Color, {QStringLiteral("HEX"), QStringLiteral("#FF8000"), QStringLiteral("255, 128, 0"),
                           QStringLiteral("COPIED AS")}, {}},
        {ClipKind::Code, {QStringLiteral("fn main() {\n    let answer = 42;\n\n    println!(\"{answer}\");\n}\n")}, {}},
        {ClipKind::Number, {}, {}},
        {ClipKind::Image, {}, {}},
        {ClipKind::Files, {}, {}},
    };
    for (int index = 0; index < 8; ++index) {
        env->setSelectedIndex(index);
        env->setPreviewing(true);
        ClipPreview *card = view->preview();
        ASSERT_NE(card, nullptr);
        const auto &c = cases[index];
        ASSERT_EQ(env->kind(*card->item()), c.kind) << index;
        const QStringList shown = texts(card);
        for (const QString &text : c.shown)
            EXPECT_TRUE(shown.contains(text)) << text.toStdString();
        if (!c.detail.isEmpty()) {
            EXPECT_EQ(card->detailText(), c.detail);
        }
        env->setPreviewing(false);
    }
    // The link's button; text views scroll live.
    env->setSelectedIndex(1);
    env->setPreviewing(true);
    EXPECT_EQ(view->preview()->findChildren<QPushButton *>().size(), 1);
    env->setSelectedIndex(0);
    EXPECT_EQ(view->preview()->findChild<QPlainTextEdit *>()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

TEST_F(ClipPreviewTest, OffScreenTextIsClippedWithoutScrollBars)
{
    environment(/*snapshot=*/true);
    storeText(QStringLiteral("line\n").repeated(200));
    panel(true);
    env->setSelectedIndex(0);
    env->setPreviewing(true);
    ASSERT_TRUE(view->isPreviewShown());
    EXPECT_EQ(view->preview()->findChild<QPlainTextEdit *>()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(ClipPreviewTest, ImageDecodesOffThePaintOrSaysUnavailable)
{
    const ClipboardItem missing = storeImage(QSize(40, 30), Qt::red);
    blobs.remove(*missing.blobPath);
    storeImage(QSize(40, 30), Qt::blue);
    panel();
    env->setSelectedIndex(0);
    env->setPreviewing(true);
    waitFor([&] { return view->preview()->content()->accessibleName() == QStringLiteral("Image"); });
    env->setSelectedIndex(1);
    waitFor([&] { return view->preview()->content()->accessibleName() == QStringLiteral("Image unavailable"); });
}

} // namespace
} // namespace ferrow::test
