#include "FakeModelFixture.h"

#include "panel/ClipGridView.h"
#include "panel/HistoryPanelView.h"
#include "panel/PanelContext.h"
#include "panel/PanelWarmUp.h"
#include "panel/ThumbnailCache.h"

#include "app/HistoryPanel.h"

#include <QBackingStore>
#include <QScreen>
#include <QScrollBar>

namespace ferrow::test {
namespace {

// The panel's window as it stands in its backing store, which is what the screen shows;
// grab() would paint the widgets afresh and hide a stale or missing frame.
QImage onScreen(QWidget &window)
{
    QApplication::processEvents();
    return window.screen()->grabWindow(window.winId()).toImage();
}

class PanelRepaintTest : public FakeModelFixture {
protected:
    HistoryPanelView &panel(int texts)
    {
        QList<ClipboardItem> items;
        for (int i = 0; i < texts; ++i)
            items << sampleClip(ContentType::Text, i % 2 ? QStringLiteral("clip %1\nsecond line").arg(i)
                                                         : QStringLiteral("https://example.org/%1").arg(i));
        model.setRecentItems(items);
        view = std::make_unique<HistoryPanelView>(model, false, /*reduceMotion=*/true);
        view->show();
        waitFor([&] { return view->windowHandle() && view->windowHandle()->isExposed(); });
        return *view;
    }

    // `count` texts, "text <count - 1>" the newest.
    static QList<ClipboardItem> texts(int count)
    {
        QList<ClipboardItem> items;
        for (int i = count - 1; i >= 0; --i)
            items << sampleClip(ContentType::Text, QStringLiteral("text %1").arg(i));
        return items;
    }
};

TEST_F(PanelRepaintTest, ScrollingMovesDrawnTilesAndMatchesAFullRepaint)
{
    HistoryPanelView &v = panel(40);
    ClipGridView &grid = *v.grid();
    // Down in small steps, over several rows, then back up a little: each step only
    // paints the strip that comes into view.
    for (int y = 0; y <= 520; y += 40) {
        grid.verticalScrollBar()->setValue(y);
        QApplication::processEvents();
    }
    grid.verticalScrollBar()->setValue(390);
    const QImage scrolled = onScreen(v);
    grid.viewport()->repaint();
    v.repaint();
    const QImage full = onScreen(v);
    ASSERT_FALSE(scrolled.isNull());
    EXPECT_EQ(scrolled, full);
}

TEST_F(PanelRepaintTest, HiddenPanelGivesBackItsFrameAndPaintsItWholeWhenShownAgain)
{
    HistoryPanelView &v = panel(12);
    const QImage before = onScreen(v);
    ASSERT_FALSE(v.backingStore()->size().isEmpty());

    v.setReleaseDelay(std::chrono::milliseconds(1));
    v.hide();
    waitFor([&] { return v.backingStore()->size() == QSize(1, 1); });

    v.show();
    waitFor([&] { return v.backingStore()->size() == v.size() * v.devicePixelRatioF(); });
    // From the grid down: the search field's caret blinks on its own.
    const QRect belowHeader(0, v.grid()->y(), v.width(), v.height() - v.grid()->y());
    EXPECT_EQ(onScreen(v).copy(belowHeader), before.copy(belowHeader));
}

// Issue 16: the first show after the release made every text, glyph and picture again at
// once. The hidden panel now makes its first screen again in idle turns right after the
// release, so the show finds the picture decoded, and draws the same frame as before.
TEST_F(PanelRepaintTest, ReleasedPanelPreparesItsFirstScreenWhileHidden)
{
    model.setRecentItems(texts(4) << sampleImage(blobs, QSize(40, 30)));
    view = std::make_unique<HistoryPanelView>(model, false, /*reduceMotion=*/true);
    HistoryPanelView &v = *view;
    v.show();
    ThumbnailCache &thumbnails = v.context().thumbnails();
    waitFor([&] { return thumbnails.count() == 1; });
    const QImage before = onScreen(v);

    v.setReleaseDelay(std::chrono::milliseconds(1));
    v.hide();
    waitFor([&] { return v.backingStore()->size() == QSize(1, 1); });
    waitFor([&] { return thumbnails.count() == 1 && !v.findChild<PanelWarmUp *>(); });
    EXPECT_FALSE(v.isVisible());

    v.show();
    waitFor([&] { return v.backingStore()->size() == v.size() * v.devicePixelRatioF(); });
    const QRect belowHeader(0, v.grid()->y(), v.width(), v.height() - v.grid()->y());
    EXPECT_EQ(onScreen(v).copy(belowHeader), before.copy(belowHeader));
}

// Over a compositor the panel's window has no colour of its own: the header and the footer
// were a little see-through, and the text of the windows behind showed in the search field.
// Every band is opaque now; only the rounded corners let the desktop through.
TEST_F(PanelRepaintTest, OverACompositorOnlyTheCornersAreSeeThrough)
{
    listTexts(4);
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        HistoryPanel window(new HistoryPanelView(model, dark, /*reduceMotion=*/true), HistoryPanel::Backdrop::translucent);
        window.show();
        waitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); });
        QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        window.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const int middle = window.width() / 2;
        for (const int y : {0, 8, 34, 75, 300, 560, window.height() - 1}) // header, field, filters, grid, footer
            EXPECT_EQ(qAlpha(image.pixel(middle, y)), 255) << "at y " << y;
        EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0) << "outside the rounded corner";
    }
}

TEST_F(PanelRepaintTest, PictureBelowTheFoldStartsLoadingBeforeItScrollsIn)
{
    // Three rows of text in front of it: the picture sits in the fourth row, out of view.
    model.setRecentItems(texts(9) << sampleImage(blobs, QSize(40, 30)));
    view = std::make_unique<HistoryPanelView>(model, false, true);
    view->show();
    ClipGridView &grid = *view->grid();
    ASSERT_GT(grid.tileRect(9).top(), grid.viewport()->height());
    ThumbnailCache &thumbnails = view->context().thumbnails();
    waitFor([&] { return thumbnails.count() == 1; });
    EXPECT_EQ(grid.verticalScrollBar()->value(), 0);
}

} // namespace
} // namespace ferrow::test
