/*
 * Tests the preview card shown over the history panel. ClipPreviewTest runs a real panel over a
 * store, while PreviewCardTest drives the card over a fake model. Tests select a clip and turn
 * previewing on through the environment or model, then inspect the card's labels, text, link and
 * file views. They also check that transitions move a still of the card without resizing it or
 * laying it out again. A last test checks that a worker finishing after its card is deleted posts
 * nothing to it.
 */
#include "FakeModelFixture.h"
#include "PanelFixture.h"

#include "panel/ClipPreview.h"
#include "panel/HistoryPanelView.h"
#include "panel/PanelContext.h"
#include "panel/PreviewFileList.h"
#include "panel/PreviewLayer.h"
#include "panel/PreviewLinkView.h"
#include "panel/PreviewTextView.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSemaphore>
#include <QThreadPool>

namespace ferrow::test {
namespace {

class ClipPreviewTest : public PanelFixture {
protected:
    HistoryPanelView &panel(bool snapshot = false, bool reduceMotion = true)
    {
        view = std::make_unique<HistoryPanelView>(environment(snapshot), true, reduceMotion);
        view->show();
        return *view;
    }

    // Every plain text the card's labels and text views carry.
    QStringList texts(QWidget *root)
    {
        // Labels first, then text views; callers only check membership, so order is irrelevant.
        QStringList found;
        for (QLabel *label : root->findChildren<QLabel *>())
            found << label->text();
        for (PreviewTextView *view : root->findChildren<PreviewTextView *>())
            found << view->text();
        return found;
    }

    std::unique_ptr<HistoryPanelView> view;
};

TEST_F(ClipPreviewTest, ContentForEveryKind)
{
    storeEveryKind();
    panel();
    // One case per list index, in the order storeEveryKind leaves the clips.
    const struct {
        ClipKind kind;
        QStringList shown; // texts that must appear on the card
        // Checked only when set. For the text case, 13 + 16 + 20 characters plus two newlines give
        // 51, all ASCII so 51 bytes, over 3 lines.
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
    // Each clip gets its card opened, checked and closed in turn.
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
    // The link card carries exactly one button.
    EXPECT_EQ(view->preview()->findChildren<QPushButton *>().size(), 1);
    env->setSelectedIndex(0);
    // Changing the selection while previewing swaps the card to the text clip, whose view scrolls
    // as needed, unlike the snapshot card tested below.
    EXPECT_EQ(view->preview()->findChild<PreviewTextView *>()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

// Counts the resizes a widget receives.
class ResizeCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            ++count;
        // Never consumes the event; it only counts.
        return false;
    }
};

TEST_F(ClipPreviewTest, TransitionsMoveAStillOfTheCardAndNeverLayItOutAgain)
{
    // 27 characters per repetition times 100,000 gives 2,700,000, long enough that the list holds
    // only an excerpt.
    const QString whole = QStringLiteral("lorem ipsum dolor sit amet ").repeated(100'000);
    storeText(whole);
    // Motion on, so opening runs a transition.
    panel(false, /*reduceMotion=*/false);
    auto *layer = static_cast<PreviewLayer *>(view->previewLayer());
    ClipPreview *card = layer->card();
    ResizeCounter resizes;
    card->installEventFilter(&resizes);
    env->setSelectedIndex(0);
    env->setPreviewing(true);
    ASSERT_TRUE(layer->isTransitioning());
    EXPECT_TRUE(card->isHidden());
    // Resizes so far; the open and close transitions must add none.
    const int sized = resizes.count;
    // The list holds a text this long as an excerpt: the card shows the whole once read.
    waitFor([&] { return card->item() && card->item()->text == whole; });
    auto *text = card->findChild<PreviewTextView *>();
    ASSERT_NE(text, nullptr);
    // The whole text's view came after the panel took its colours; its scroll bars are
    // slim all the same.
    const QList<QScrollBar *> bars = text->findChildren<QScrollBar *>();
    ASSERT_FALSE(bars.isEmpty());
    for (const QScrollBar *bar : bars)
        EXPECT_FALSE(bar->styleSheet().isEmpty());
    // The whole text's index comes from a worker; the end pieces it lays out fix the scroll
    // range. The whole text replaced the excerpt the opening still was made of, so its
    // first screen is laid out once, when the card shows; after that, the frames lay out
    // nothing.
    waitFor([&] { return text->isIndexed(); });
    waitFor([&] { return !layer->isTransitioning(); });
    EXPECT_TRUE(card->isVisible());
    // The first grab may lay out the first screen; the count is reset after it, so the second grab
    // must lay out nothing.
    card->grab();
    text->resetLaidOutLines();
    card->grab();
    EXPECT_EQ(text->laidOutLines(), 0);
    env->setPreviewing(false);
    ASSERT_TRUE(layer->isTransitioning());
    waitFor([&] { return !layer->isVisible(); });
    // Closing also moves only the still: no resize and no new layout.
    EXPECT_EQ(resizes.count, sized);
    EXPECT_EQ(text->laidOutLines(), 0);
}


// The preview card over a model with no database.
class PreviewCardTest : public FakeModelFixture {
protected:
    HistoryPanelView &panel(bool snapshot = false)
    {
        // Set before the panel is built.
        model.snapshot = snapshot;
        return FakeModelFixture::panel();
    }
};

TEST_F(PreviewCardTest, ShowsOnlyWithASelectedClipAndClosesFromTheBackdropNotTheCard)
{
    panel();
    model.setPreviewing(true);
    // Previewing with no clip selected shows no card.
    EXPECT_FALSE(view->isPreviewShown()); // nothing to show
    model.setRecentItems({sampleClip(ContentType::Text, QStringLiteral("hello"))});
    model.setSelectedIndex(0);
    model.setPreviewing(true);
    ASSERT_TRUE(view->isPreviewShown());
    ClipPreview *card = view->preview();
    // A click inside the card leaves previewing on; only the backdrop around it closes the card.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, card->height() / 2));
    EXPECT_TRUE(model.isPreviewing());
    QTest::mouseClick(view->previewLayer(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(model.isPreviewing());
    EXPECT_FALSE(view->isPreviewShown());

    model.setPreviewing(true);
    // The close button ends previewing but keeps the selection.
    view->preview()->closeButton()->click();
    EXPECT_FALSE(model.isPreviewing());
    EXPECT_EQ(model.selectedIndex(), 0);
}

TEST_F(PreviewCardTest, OffScreenTextIsClippedWithoutScrollBars)
{
    // 200 lines, more than fit, shown in snapshot mode, where the text is cut off without a scroll
    // bar.
    model.setRecentItems({sampleClip(ContentType::Text, QStringLiteral("line\n").repeated(200))});
    panel(true);
    model.setSelectedIndex(0);
    model.setPreviewing(true);
    ASSERT_TRUE(view->isPreviewShown());
    EXPECT_EQ(view->preview()->findChild<PreviewTextView *>()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(PreviewCardTest, ImageDecodesOffThePaintOrSaysUnavailable)
{
    const ClipboardItem missing = sampleImage(blobs, QSize(40, 30), Qt::red);
    // The red image's file is removed, so its card must report it unavailable.
    blobs.remove(*missing.blobPath);
    model.setRecentItems({sampleImage(blobs, QSize(40, 30), Qt::blue), missing});
    panel();
    model.setSelectedIndex(0);
    model.setPreviewing(true);
    // Decoding happens off the paint, so the name changes only when it finishes.
    waitFor([&] { return view->preview()->content()->accessibleName() == QStringLiteral("Image"); });
    model.setSelectedIndex(1);
    waitFor([&] { return view->preview()->content()->accessibleName() == QStringLiteral("Image unavailable"); });
}

TEST_F(PreviewCardTest, FileListAndLongLinkShowWholeAtSize)
{
    QStringList paths;
    // 5000 paths spread over 37 directories.
    for (int i = 0; i < 5000; ++i)
        paths << QStringLiteral("/home/ada/archive/%1/report-%2.pdf").arg(i % 37).arg(i);
    ClipboardItem fileList = sampleClip(ContentType::FileList, paths.join(u'\n'));
    fileList.filePaths = paths;
    // The prefix is 26 characters, so the whole link is 4096.
    const QString link = QStringLiteral("https://www.example.com/q=") + QString(4096 - 26, u'a');
    model.setRecentItems({sampleClip(ContentType::Text, link, 1), fileList});
    panel();

    model.setSelectedIndex(0);
    model.setPreviewing(true);
    auto *linkView = view->preview()->findChild<PreviewLinkView *>();
    ASSERT_NE(linkView, nullptr);
    EXPECT_EQ(linkView->textView()->text(), link);
    auto *open = linkView->findChild<QPushButton *>();
    EXPECT_LE(open->geometry().bottom(), linkView->height()); // the button stays on the card
    EXPECT_GT(linkView->textView()->verticalScrollBar()->maximum(), 0); // the rest scrolls

    model.setSelectedIndex(1);
    auto *files = view->preview()->findChild<PreviewFileList *>();
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->paths(), paths);
    files->viewport()->grab();
    // One screen of rows plus two for rows partly shown at top and bottom; painting must stay
    // within it however long the list.
    const int screenRows = files->viewport()->height() / PreviewFileList::kRowPitch + 2;
    EXPECT_GT(files->paintedRows(), 0);
    EXPECT_LE(files->paintedRows(), screenRows);
    QScrollBar *bar = files->verticalScrollBar();
    // The range is 5000 rows at kRowPitch each, less the viewport height and a fixed 12.
    EXPECT_EQ(bar->maximum(), 5000 * PreviewFileList::kRowPitch - 12 - files->viewport()->height());
    bar->setValue(bar->maximum());
    files->viewport()->grab();
    // At the far end, painting still covers at most one screen.
    EXPECT_LE(files->paintedRows(), screenRows);
}

// issue 15: the count of a long text finishes on a worker after its card is gone.
TEST_F(PreviewCardTest, ACardDeletedWhileItsWorkerIsHeldGetsNothingPosted)
{
    PanelContext context(model, true, true);
    QSemaphore reached;
    QSemaphore release;
    // Each job signals that it has counted, then blocks until released, so one card can be deleted
    // while its result is held.
    const auto gate = [&] {
        reached.release();
        release.acquire();
    };
    const ClipboardItem item = sampleClip(ContentType::Text, QString(300'000, u'x'));
    auto doomed = std::make_unique<ClipPreview>(context);
    doomed->setWorkerGate(gate);
    doomed->setItem(item, ClipKind::Text);
    ClipPreview survivor(context);
    survivor.setWorkerGate(gate);
    survivor.setItem(item, ClipKind::Text);
    // Before its job is released, the detail has no character count yet.
    EXPECT_FALSE(survivor.detailText().contains(QStringLiteral("characters")));
    // Both jobs have counted and hold their results.
    ASSERT_TRUE(reached.tryAcquire(2, 5000));
    // Deleted while its job waits; releasing both must deliver only to the survivor.
    doomed.reset();
    release.release(2);
    waitFor([&] { return survivor.detailText().contains(QStringLiteral("300000 characters")); });
    // Drains the pool and pending posts, so any delivery to the deleted card would happen inside
    // the test.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

} // namespace
} // namespace ferrow::test
