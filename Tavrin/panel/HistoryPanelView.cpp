#include "HistoryPanelView.h"

#include "BandedFill.h"
#include "ClipGridView.h"
#include "ClipPreview.h"
#include "FilterBar.h"
#include "PanelContext.h"
#include "PanelFooter.h"
#include "PanelHeader.h"
#include "PanelWarmUp.h"
#include "PanelWidgetStyle.h"
#include "PreviewLayer.h"
#include "SearchField.h"
#include "SystemAppearance.h"
#include "TextFit.h"
#include "ThumbnailCache.h"
#include "TilePainter.h"

#include "app/PanelModel.h"

#include <QBackingStore>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QTimer>
#include <QVBoxLayout>

#include <malloc.h>

#include <array>

namespace ferrow {

namespace {

constexpr double kCornerRadius = 20;
// Hidden this long, the panel gives back its pictures.
constexpr int kReleaseAfterMs = 60'000;

QPainterPath panelShape(const QRectF &rect, double radius = kCornerRadius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Only within these squares at the corners does the rounded outline differ from the
// rectangle.
constexpr int kCornerSquare = int(kCornerRadius) + 1;

std::array<QRect, 4> cornerSquares(const QRect &panel)
{
    const int r = kCornerSquare;
    return {QRect(0, 0, r, r), QRect(panel.width() - r, 0, r, r), QRect(0, panel.height() - r, r, r),
            QRect(panel.width() - r, panel.height() - r, r, r)};
}

// The path drawn only within `area`: clipped to a corner square, the raster engine keeps
// the few rows on this thread (see fillInBands).
void drawClipped(QPainter &painter, const QRect &area, const QPainterPath &path)
{
    if (area.isEmpty())
        return;
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    painter.drawPath(path);
    painter.restore();
}

class Divider : public QWidget {
public:
    Divider(PanelContext &context, QWidget *parent) : QWidget(parent), m_context(context) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), m_context.palette().ink(0.08, 0.08));
    }

private:
    PanelContext &m_context;
};

// The hairline around the panel, above everything including the preview.
class PanelBorder : public QWidget {
public:
    PanelBorder(PanelContext &context, QWidget *parent) : QWidget(parent), m_context(context)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // Only the rim is this widget's, so Qt sees nothing lying over the grid and may
        // scroll its pixels in place.
        const double inset = ClipGridView::kViewportInset;
        const QRegion inner(panelShape(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kCornerRadius - inset)
                                .toFillPolygon()
                                .toPolygon());
        setMask(QRegion(rect()) - inner);
    }

    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        const QColor ink = m_context.palette().ink(0.08, 0.08);
        // The straight edges are the outer row or column of pixels: plain fills, far
        // cheaper than stroking the outline.
        const int r = kCornerSquare;
        for (const QRect &edge : {QRect(r, 0, width() - 2 * r, 1), QRect(r, height() - 1, width() - 2 * r, 1),
                                  QRect(0, r, 1, height() - 2 * r), QRect(width() - 1, r, 1, height() - 2 * r)})
            fillInBands(painter, edge & event->rect(), ink);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ink, 1));
        const QPainterPath outline = panelShape(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        for (const QRect &corner : cornerSquares(rect()))
            drawClipped(painter, corner & event->rect(), outline);
    }

private:
    PanelContext &m_context;
};

} // namespace

HistoryPanelView::HistoryPanelView(PanelModel &model, QWidget *parent)
    : HistoryPanelView(model, SystemAppearance::prefersDark(), SystemAppearance::reducesMotion(), parent)
{
    // The desktop's own answer comes later; the first frame never waits for it.
    SystemAppearance::askPortal(this, [this](std::optional<bool> dark, std::optional<bool> reduceMotion) {
        m_context->setAppearance(dark.value_or(m_context->isDark()), reduceMotion.value_or(m_context->reduceMotion()));
    });
}

HistoryPanelView::HistoryPanelView(PanelModel &model, bool isDark, bool reduceMotion, QWidget *parent)
    : QWidget(parent), m_context(std::make_unique<PanelContext>(model, isDark, reduceMotion)),
      m_releaseTimer(new QTimer(this))
{
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header = new PanelHeader(*m_context, this);
    m_filterBar = new FilterBar(*m_context, this);
    m_grid = new ClipGridView(*m_context, this);
    m_footer = new PanelFooter(*m_context, this);
    layout->addWidget(m_header);
    layout->addWidget(m_filterBar);
    layout->addWidget(new Divider(*m_context, this));
    layout->addWidget(m_grid, 1);
    layout->addWidget(new Divider(*m_context, this));
    layout->addWidget(m_footer);

    // A popup took the keyboard; once it closes, the caret is back in the search field.
    connect(m_filterBar, &FilterBar::popupClosed, this, &HistoryPanelView::returnKeysToSearch);
    connect(m_grid, &ClipGridView::popupClosed, this, &HistoryPanelView::returnKeysToSearch);

    m_previewLayer = new PreviewLayer(*m_context, this);
    m_border = new PanelBorder(*m_context, this);

    m_releaseTimer->setSingleShot(true);
    m_releaseTimer->setInterval(kReleaseAfterMs);
    connect(m_releaseTimer, &QTimer::timeout, this, [this] {
        // Everything kept for fast repaints is made again on the next showing.
        TextFit::releaseCache();
        TilePainter::releaseCache();
        m_context->thumbnails().clear();
        m_grid->releaseCaches();
        if (!m_previewLayer->isPresented())
            m_previewLayer->card()->clear();
        releaseWindowMemory();
        m_grid->prepareFirstScreen();
        // The first show after this would make everything again at once; made now in idle
        // turns instead, except the tile cards, which are large and quick to draw. What
        // decoding the first screen's pictures leaves behind goes back once they are in.
        if (!findChild<PanelWarmUp *>(QString(), Qt::FindDirectChildrenOnly)) {
            (new PanelWarmUp(*this, [this] {
                TilePainter::releaseCache();
                ThumbnailCache &thumbnails = m_context->thumbnails();
                if (thumbnails.isLoading())
                    connect(&thumbnails, &ThumbnailCache::settled, this, [] { malloc_trim(0); },
                            Qt::SingleShotConnection);
                else
                    malloc_trim(0);
            }))->start();
        }
    });

    for (auto signal : {&PanelModel::isPreviewingChanged, &PanelModel::selectedIndexChanged,
                        &PanelModel::recentItemsChanged, &PanelModel::searchResultsChanged,
                        &PanelModel::filterChanged})
        connect(&model, signal, this, &HistoryPanelView::updatePreview);
    connect(m_context.get(), &PanelContext::appearanceChanged, this, [this] {
        PanelWidgetStyle::apply(this, m_context->palette());
        update();
    });
    PanelWidgetStyle::apply(this, m_context->palette());
    updatePreview();
}

HistoryPanelView::~HistoryPanelView()
{
    // Children hold references into the context; they go first.
    qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
}

ClipPreview *HistoryPanelView::preview() const
{
    return m_previewLayer->isPresented() ? m_previewLayer->card() : nullptr;
}

bool HistoryPanelView::isPreviewShown() const
{
    return m_previewLayer->isPresented();
}

QWidget *HistoryPanelView::previewLayer() const
{
    return m_previewLayer;
}

void HistoryPanelView::setReleaseDelay(std::chrono::milliseconds delay)
{
    m_releaseTimer->setInterval(int(delay.count()));
}

void HistoryPanelView::updatePreview()
{
    PanelModel &model = m_context->model();
    const std::optional<ClipboardItem> selected = model.isPreviewing() ? model.selectedItem() : std::nullopt;
    if (selected)
        m_previewLayer->present(*selected, model.kind(*selected));
    else
        m_previewLayer->dismiss();
    m_border->raise();
}

void HistoryPanelView::returnKeysToSearch()
{
    if (!isVisible())
        return;
    window()->activateWindow();
    m_header->searchField()->focusField();
}

void HistoryPanelView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_previewLayer->setGeometry(rect());
    m_border->setGeometry(rect());
    m_border->raise();
}

void HistoryPanelView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // The base is slightly see-through. An opaque window lays its own colour beneath it,
    // as the grid does; over a compositor nothing lies beneath, and the windows behind
    // would show through the header and the footer. The body gets that colour here then,
    // and only the rounded corners' edges stay see-through.
    QList<QColor> layers;
    if (window()->testAttribute(Qt::WA_TranslucentBackground))
        layers << window()->palette().color(QPalette::Window);
    layers << m_context->palette().panelBase();
    // Between the corners the rounded shape is the rectangle itself.
    const int r = kCornerSquare;
    const QRegion body = QRegion(rect().adjusted(r, 0, -r, 0)) | QRegion(rect().adjusted(0, r, 0, -r));
    for (const QRect &part : event->region() & body) {
        for (const QColor &layer : layers)
            fillInBands(painter, part, layer);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPainterPath shape = panelShape(QRectF(rect()));
    for (const QColor &layer : layers) {
        painter.setBrush(layer);
        for (const QRect &corner : cornerSquares(rect()))
            drawClipped(painter, corner & event->rect(), shape);
    }
}

void HistoryPanelView::releaseWindowMemory()
{
    // The hidden window's backing store holds a full frame (four times that at scale 2).
    // Shrunk to a pixel (an empty size overflows the X11 shared-memory request), it is
    // made again at the window's size by the first paint after a show, which repaints
    // everything anyway.
    QWidget *top = window();
    if (!top->isVisible())
        if (QBackingStore *store = top->backingStore())
            store->resize(QSize(1, 1));
    // Tinted symbols and style pixmaps are quick to make again.
    QPixmapCache::clear();
    // What the caches gave back sits in the middle of the heap; hand the pages back.
    malloc_trim(0);
}

void HistoryPanelView::applyWindowShape()
{
    QWidget *top = window();
    if (top == this || top->testAttribute(Qt::WA_TranslucentBackground))
        return;
    // Without a compositor the window is opaque: cut its corners instead.
    const QPoint offset = mapTo(top, QPoint(0, 0));
    top->setMask(QRegion(panelShape(QRectF(rect()).translated(offset)).toFillPolygon().toPolygon()));
}

void HistoryPanelView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_releaseTimer->stop();
    applyWindowShape();
}

void HistoryPanelView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!m_context->isSnapshot())
        m_releaseTimer->start();
}

} // namespace ferrow
