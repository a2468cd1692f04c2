/*
 * Draws the panel's clips as a three-column scrolling grid of tiles and turns clicks, hovers and
 * context menus into model calls. The model's change signals feed reloadItems, which swaps in the
 * visible list and keeps or drops the per-index cache of tile contents. Paints build missing
 * contents on demand, and a zero-interval timer then prepares tiles in the rows just off screen.
 * Selection is tracked by clip id so its highlight crossfades from the old tile to the new one,
 * and scrolling is animated toward the selected row. Live, the viewport paints opaque; off-screen
 * snapshots stay translucent, unscrolled and capped in size.
 */
#include "ClipGridView.h"

#include "BandedFill.h"
#include "EmptyGridState.h"
#include "PanelContext.h"
#include "PanelWidgetStyle.h"
#include "TileAccessibility.h"
#include "TileMenu.h"
#include "TileText.h"

#include "app/PanelModel.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>

namespace ferrow {

namespace {

// The vertical distance from the top of one row to the top of the next.
constexpr double kRowPitch = TilePainter::kHeight + ClipGridView::kRowSpacing;

} // namespace

// The last-seen index, filter and generation start from the model, so the first notification acts
// only on a real change.
ClipGridView::ClipGridView(PanelContext &context, QWidget *parent)
    : QAbstractScrollArea(parent), m_context(context), m_lastSelectedIndex(context.model().selectedIndex()),
      m_lastFilter(context.model().filter()), m_lastGeneration(context.model().panelGeneration()),
      m_selectionAnimation(new QVariantAnimation(this)), m_scrollAnimation(new QPropertyAnimation(this))
{
    // Before anything that may ask for this widget's accessible interface.
    TileAccessibility::install();
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setViewportMargins(kViewportInset, 0, kViewportInset, 0);
    // Live, the viewport paints every pixel itself, which lets scrolling move what is drawn
    // and repaint only the strip that comes into view. Off-screen renders keep the
    // translucent panel base as the parent paints it.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, !context.isSnapshot());
    setAccessibleName(QStringLiteral("Clips"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(context.isSnapshot() ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(40);

    m_selectionAnimation->setDuration(150);
    m_selectionAnimation->setEasingCurve(QEasingCurve::OutCubic);
    m_selectionAnimation->setStartValue(0.0);
    m_selectionAnimation->setEndValue(1.0);
    // The animation runs progress from 0 to 1; selectionAmount turns that into each tile's share
    // of the highlight.
    connect(m_selectionAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_selectionProgress = value.toDouble();
        viewport()->update();
    });
    // Animates the scroll bar's value directly, so animated scrolling still passes through
    // scrollContentsBy.
    m_scrollAnimation->setTargetObject(verticalScrollBar());
    m_scrollAnimation->setPropertyName("value");
    m_scrollAnimation->setDuration(120);
    m_scrollAnimation->setEasingCurve(QEasingCurve::OutCubic);

    PanelModel &model = context.model();
    for (auto signal : {&PanelModel::recentItemsChanged, &PanelModel::searchResultsChanged})
        connect(&model, signal, this, &ClipGridView::reloadItems);
    connect(&model, &PanelModel::folderListChanged, this, [this] {
        m_contents.clear(); // tiles show their pinboard's name
        reloadItems();
    });
    connect(&model, &PanelModel::filterChanged, this, &ClipGridView::onFilterChanged);
    connect(&model, &PanelModel::selectedIndexChanged, this, &ClipGridView::onSelectionChanged);
    connect(&model, &PanelModel::panelGenerationChanged, this, &ClipGridView::onGenerationChanged);
    // Thumbnails and app icons arrive later; only cached tiles that use that blob or bundle are
    // repainted.
    connect(&context.thumbnails(), &ThumbnailCache::ready, this, &ClipGridView::repaintTilesOf);
    connect(&context.icons(), &IconCache::appIconReady, this, &ClipGridView::repaintTilesFrom);
    // An interval of 0 fires on each event-loop pass until prepareNextTile finds nothing left and
    // stops the timer.
    m_prepareTimer = new QTimer(this);
    m_prepareTimer->setInterval(0);
    connect(m_prepareTimer, &QTimer::timeout, this, &ClipGridView::prepareNextTile);
    connect(&context, &PanelContext::appearanceChanged, viewport(), qOverload<>(&QWidget::update));
    reloadItems();
    m_selectedID = model.selectedItem() ? model.selectedItem()->id : QString();
}

ClipGridView::~ClipGridView() = default;

bool ClipGridView::isTileSelected(qsizetype index) const
{
    // Compares with the model's index rather than the cached id.
    return index == m_context.model().selectedIndex();
}

QString ClipGridView::accessibleTileName(qsizetype index) const
{
    if (index >= m_items.size())
        return {};
    return tileAccessibleName(m_items[index], m_context.model().kind(m_items[index]));
}

qsizetype ClipGridView::tileCount() const
{
    // Snapshots draw at most kStaticLimit tiles; hit-testing, painting, preparing and the scroll
    // range all go through this count.
    return m_context.isSnapshot() ? std::min<qsizetype>(m_items.size(), kStaticLimit) : m_items.size();
}

// The insets taken by the viewport margins are added back, the side padding and two column gaps
// are taken off, and the rest is split in three: 301 points left over gives columns of 100.
double ClipGridView::columnWidth() const
{
    // Whole points: tiles, and the pictures cut to their size, then land on whole pixels.
    return std::max(10.0, std::floor((viewport()->width() + 2 * kViewportInset - 2 * kSidePadding - 2 * kColumnSpacing) / 3));
}

QRectF ClipGridView::tileRect(qsizetype index) const
{
    const double column = columnWidth();
    const qsizetype row = index / 3;
    const qsizetype col = index % 3;
    // Viewport coordinates start after the left inset, which is why it is subtracted; index 4 is
    // row 1, column 1.
    return QRectF(kSidePadding - kViewportInset + col * (column + kColumnSpacing),
                  kTopPadding + row * kRowPitch - verticalScrollBar()->value(), column, TilePainter::kHeight);
}

std::optional<qsizetype> ClipGridView::indexAt(QPoint point) const
{
    const double column = columnWidth();
    const double x = point.x() - (kSidePadding - kViewportInset);
    const double y = point.y() + verticalScrollBar()->value() - kTopPadding;
    if (x < 0 || y < 0)
        return std::nullopt;
    const auto col = qsizetype(x / (column + kColumnSpacing));
    const auto row = qsizetype(y / kRowPitch);
    // Points in the gap to the right of a column, below a tile, or past the third column hit
    // nothing.
    if (col > 2 || x - col * (column + kColumnSpacing) > column || y - row * kRowPitch > TilePainter::kHeight)
        return std::nullopt;
    const qsizetype index = row * 3 + col;
    // The last row may be only partly filled, and points over its empty cells hit nothing.
    if (index >= tileCount())
        return std::nullopt;
    return index;
}

void ClipGridView::reloadItems()
{
    QList<ClipboardItem> items = m_context.model().visibleItems();
    // A showing resets search, filter and generation, and each announces the list again,
    // mostly the very list already shown: its tiles stay worked out then.
    const bool pinboardFilter = m_context.model().filter().which == PanelFilter::Case::folder;
    // An implicitly shared list means the model handed back the same data. The cache is also
    // dropped when the pinboard filter turns on or off, since tile contents carry the pinboard
    // name only outside that filter.
    if (!items.isSharedWith(m_items) || pinboardFilter != m_contentsForPinboard)
        m_contents.clear();
    m_contentsForPinboard = pinboardFilter;
    m_items = std::move(items);
    if (!m_context.isSnapshot()) {
        // Icons are looked up between frames from now on, not first asked for by a paint.
        for (const ClipboardItem &item : std::as_const(m_items))
            m_context.icons().prefetch(item.sourceAppBundleID);
    }
    const std::optional<ClipboardItem> selected = m_context.model().selectedItem();
    m_selectedID = selected ? selected->id : QString();
    updateScrollRange();
    viewport()->update();
}

void ClipGridView::releaseCaches()
{
    m_contents.clear();
    // squeeze also gives back the hash's memory, not just its entries.
    m_contents.squeeze();
}

void ClipGridView::updateScrollRange()
{
    // Rows round up, so 7 tiles make 3 rows. The height is the padding above and below plus every
    // row's pitch, less the spacing after the last row.
    const qsizetype rows = (tileCount() + 2) / 3;
    const double contentHeight = rows == 0 ? 0 : 2 * kTopPadding + rows * kRowPitch - kRowSpacing;
    verticalScrollBar()->setPageStep(viewport()->height());
    // Snapshots never scroll.
    verticalScrollBar()->setRange(0, m_context.isSnapshot() ? 0 : std::max(0, qCeil(contentHeight) - viewport()->height()));
}

void ClipGridView::onFilterChanged()
{
    // The model notifies on every assignment; only a different filter moves the grid.
    const bool changed = !(m_context.model().filter() == m_lastFilter);
    m_lastFilter = m_context.model().filter();
    reloadItems();
    if (changed)
        scrollToTop();
}

void ClipGridView::onGenerationChanged()
{
    const bool changed = m_context.model().panelGeneration() != m_lastGeneration;
    m_lastGeneration = m_context.model().panelGeneration();
    // Each generation notice lets thumbnails that failed before be tried again.
    m_context.thumbnails().forgetFailures();
    reloadItems();
    if (changed)
        scrollToTop();
}

void ClipGridView::onSelectionChanged()
{
    const int index = m_context.model().selectedIndex();
    const bool changed = index != m_lastSelectedIndex;
    m_lastSelectedIndex = index;
    // An index outside the list counts as no selection.
    const QString id = index >= 0 && index < m_items.size() ? m_items[index].id : QString();
    // Selection is compared by id: the same clip at a new index after a reload does not animate,
    // though the index change still scrolls it into view.
    if (id != m_selectedID) {
        // The old id fades out while the new one fades in, as selectionAmount reads them.
        m_previousSelectedID = m_selectedID;
        m_selectedID = id;
        m_selectionAnimation->stop();
        if (m_context.animates()) {
            m_selectionProgress = 0;
            m_selectionAnimation->start();
        } else {
            // Without animations the new highlight is full at once.
            m_selectionProgress = 1;
        }
    }
    viewport()->update();
    if (changed)
        scrollSelectionIntoView();
}

void ClipGridView::scrollToTop()
{
    if (m_items.isEmpty())
        return;
    // Stopping a running scroll first keeps it from moving the grid away again after the jump.
    m_scrollAnimation->stop();
    verticalScrollBar()->setValue(0);
}

void ClipGridView::scrollSelectionIntoView()
{
    const int index = m_context.model().selectedIndex();
    if (m_context.isSnapshot() || index < 0 || index >= m_items.size())
        return;
    const double top = kTopPadding + (index / 3) * kRowPitch;
    const double bottom = top + TilePainter::kHeight;
    // While a scroll runs, its destination counts as the current position, so quick successive
    // moves build on where the grid is heading.
    const int current = m_scrollAnimation->state() == QAbstractAnimation::Running
                            ? m_scrollAnimation->endValue().toInt()
                            : verticalScrollBar()->value();
    int target = current;
    // Scrolls the least amount that shows the whole tile: with a viewport 300 high at 0, a tile
    // whose bottom is at 420 gives a target of 120.
    if (top < current)
        target = int(std::floor(top));
    else if (bottom > current + viewport()->height())
        target = int(std::ceil(bottom - viewport()->height()));
    // Clamped to the scroll range, so moving to the first or last row never overscrolls.
    target = std::clamp(target, 0, verticalScrollBar()->maximum());
    if (target == current)
        return;
    m_scrollAnimation->stop();
    if (!m_context.animates()) {
        verticalScrollBar()->setValue(target);
        return;
    }
    m_scrollAnimation->setStartValue(verticalScrollBar()->value());
    m_scrollAnimation->setEndValue(target);
    m_scrollAnimation->start();
}

const TileContent &ClipGridView::contentAt(qsizetype index)
{
    // Contents stay cached per index until the list, the width or the pinboard mode changes;
    // missing ones are built on first use with the current time.
    auto found = m_contents.find(index);
    if (found == m_contents.end()) {
        const ClipboardItem &item = m_items[index];
        // Tiles show their pinboard's name only when the grid is not filtered by pinboard.
        const bool pinboardFilter = m_context.model().filter().which == PanelFilter::Case::folder;
        const std::optional<QString> folder =
            pinboardFilter ? std::nullopt : m_context.model().folderName(item);
        found = m_contents.insert(index, tileContent(item, m_context.model().kind(item), index, folder,
                                                     QDateTime::currentDateTimeUtc()));
    }
    return *found;
}

double ClipGridView::selectionAmount(const QString &id) const
{
    // Clips with no id never get a highlight.
    if (id.isEmpty())
        return 0;
    if (id == m_selectedID)
        return m_selectionProgress;
    if (id == m_previousSelectedID)
        return 1 - m_selectionProgress;
    return 0;
}

void ClipGridView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const Palette palette = m_context.palette();
    if (paintsOpaque())
        paintBackground(painter, event->rect());
    // An empty list paints the empty-state message instead of any tiles.
    if (m_items.isEmpty()) {
        painter.setRenderHint(QPainter::Antialiasing);
        EmptyGridState::paint(painter, QRectF(viewport()->rect()), EmptyGridState::message(m_context.model()),
                              palette);
        return;
    }
    const QRect dirty = event->rect();
    const double scroll = verticalScrollBar()->value();
    // Rows that meet the repainted area, and nothing else.
    const auto firstRow = qsizetype(std::max(0.0, (dirty.top() + scroll - kTopPadding - 16) / kRowPitch));
    const auto lastRow = qsizetype(std::max(0.0, (dirty.bottom() + scroll - kTopPadding + 16) / kRowPitch));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (qsizetype row = firstRow; row <= lastRow; ++row) {
        for (qsizetype col = 0; col < 3; ++col) {
            const qsizetype index = row * 3 + col;
            // Stops at the end of a partly filled last row.
            if (index >= tileCount())
                break;
            TileContent &content = const_cast<TileContent &>(contentAt(index));
            // The age text is refreshed on every paint while the rest of the cached content is
            // kept, so it stays current.
            content.age = ShortAge::string(m_items[index].createdAt.toDateTime(), now);
            const TileVisual visual{content.id == m_hoveredID, selectionAmount(content.id)};
            TilePainter::paint(painter, tileRect(index), content, palette, visual, *this);
        }
    }
    // Only live grids record their visible rows and warm up the rows next to them.
    if (paintsOpaque()) {
        const double top = scroll - kTopPadding;
        m_visibleRows = {qsizetype(std::max(0.0, top / kRowPitch)),
                         qsizetype(std::max(0.0, (top + viewport()->height()) / kRowPitch))};
        m_prepareTimer->start();
    }
}

void ClipGridView::prepareNextTile()
{
    // One tile per pass keeps every pass short; the row below comes first, then the one above.
    const auto [first, last] = m_visibleRows;
    // At the top, first - 1 is -1, and the row >= 0 check skips it.
    for (const qsizetype row : {last + 1, first - 1, last + 2}) {
        for (qsizetype index = row * 3; row >= 0 && index < std::min(tileCount(), row * 3 + 3); ++index) {
            if (m_contents.contains(index))
                continue;
            prepareTile(index, *this);
            return;
        }
    }
    // Reached once the three neighbouring rows are all cached; the next paint starts the timer
    // again.
    m_prepareTimer->stop();
}

void ClipGridView::prepareTile(qsizetype index, TileImageSource &images)
{
    // Drawn once where nothing shows: the texts get laid out (and, from the grid itself,
    // the picture's load starts), all kept for the real frame.
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    scratch.setDevicePixelRatio(viewport()->devicePixelRatioF());
    QPainter painter(&scratch);
    painter.setClipRect(QRectF(0, 0, 1, 1));
    TilePainter::paint(painter, tileRect(index), contentAt(index), m_context.palette(), TileVisual{}, images);
}

void ClipGridView::prepareFirstScreen()
{
    // Lets the first screen's texts and icons be worked out without starting any picture load.
    class WithoutPictures : public TileImageSource {
    public:
        explicit WithoutPictures(TileImageSource &grid) : m_grid(grid) {}
        std::optional<QImage> thumbnail(const QString &, QSize, double) override { return std::nullopt; }
        std::optional<QImage> appIcon(const std::optional<QString> &bundleID) override { return m_grid.appIcon(bundleID); }
        QString fileIcon(const QString &path) override { return m_grid.fileIcon(path); }

    private:
        TileImageSource &m_grid;
    } withoutPictures(*this);
    // The number of rows that fit the viewport height plus the top padding, rounded up.
    const auto rows = qsizetype(std::ceil((viewport()->height() + kTopPadding) / kRowPitch));
    for (qsizetype index = 0; index < std::min(tileCount(), rows * 3); ++index)
        prepareTile(index, withoutPictures);
}

void ClipGridView::repaintTilesOf(const QString &blobName)
{
    // Only tiles already cached are checked; the others build their content, and ask for their
    // picture, when they are first painted.
    for (auto it = m_contents.cbegin(); it != m_contents.cend(); ++it) {
        if (it->blobPath == blobName)
            viewport()->update(tileRect(it.key()).toAlignedRect());
    }
}

void ClipGridView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    m_contents.clear(); // widths changed; fitted texts are re-measured
    updateScrollRange();
}

// When opaque, the drawn pixels are moved and only the exposed strip repaints; otherwise the whole
// viewport repaints over the parent's translucent base.
void ClipGridView::scrollContentsBy(int, int dy)
{
    // Tiles under the pointer move with the content; hover follows on the next mouse move.
    if (paintsOpaque())
        viewport()->scroll(0, dy);
    else
        viewport()->update();
}

bool ClipGridView::paintsOpaque() const
{
    // True when live and false for snapshots, as the constructor sets it.
    return viewport()->testAttribute(Qt::WA_OpaquePaintEvent);
}

void ClipGridView::paintBackground(QPainter &painter, const QRect &area) const
{
    // The same two layers the window and the panel paint beneath a see-through viewport.
    painter.fillRect(area, window()->palette().color(QPalette::Window));
    // Filled in bands because the base colour is see-through and spans the viewport's full height.
    fillInBands(painter, area, m_context.palette().panelBase());
}

void ClipGridView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A press only selects; the double-click handler also pastes.
    if (const std::optional<qsizetype> index = indexAt(event->position().toPoint()))
        selectWhenCurrent(*index, false);
}

void ClipGridView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (const std::optional<qsizetype> index = indexAt(event->position().toPoint()))
        selectWhenCurrent(*index, true);
}

void ClipGridView::selectWhenCurrent(qsizetype index, bool paste)
{
    // A click right after typing lands on a tile of the list the text outdated; like a
    // key, it takes the place it hit in the list that answers the text.
    PanelModel &model = m_context.model();
    // The index is checked against the list that is current when the callback runs, since that
    // list may be shorter than the one clicked.
    model.whenListCurrent([&model, index, paste] {
        if (index >= model.visibleItems().size())
            return;
        model.setSelectedIndex(int(index));
        if (paste)
            model.pasteSelected(std::nullopt);
    });
}

void ClipGridView::mouseMoveEvent(QMouseEvent *event)
{
    const std::optional<qsizetype> index = indexAt(event->position().toPoint());
    // Hover is kept by id, and the viewport repaints only when it changes.
    setHovered(index ? m_items[*index].id : QString());
}

void ClipGridView::leaveEvent(QEvent *event)
{
    setHovered({});
    QAbstractScrollArea::leaveEvent(event);
}

void ClipGridView::setHovered(const QString &id)
{
    if (id == m_hoveredID)
        return;
    m_hoveredID = id;
    viewport()->update();
}

void ClipGridView::contextMenuEvent(QContextMenuEvent *event)
{
    // The scroll area hands on the viewport's event unchanged: its position is already in
    // viewport coordinates, like those of the mouse events.
    const std::optional<qsizetype> index = indexAt(event->pos());
    if (!index)
        return;
    QMenu *menu = buildContextMenu(*index, this);
    // The menu deletes itself on close, and popupClosed is emitted as it hides.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu, &QMenu::aboutToHide, this, &ClipGridView::popupClosed);
    menu->popup(event->globalPos());
}

QMenu *ClipGridView::buildContextMenu(qsizetype index, QWidget *parent)
{
    QMenu *menu = TileMenu::build(m_items[index], m_context.model(), parent);
    PanelWidgetStyle::applyToPopup(menu, m_context.palette());
    return menu;
}

std::optional<QImage> ClipGridView::thumbnail(const QString &blobName, QSize coverPixels, double cornerPixels)
{
    ThumbnailCache &cache = m_context.thumbnails();
    const BlobStore &blobs = m_context.model().blobs();
    // Snapshots get the picture at once, while live paints use the cache's image call and are
    // repainted through its ready signal.
    return m_context.isSnapshot() ? cache.imageNow(blobName, blobs, 520, coverPixels, cornerPixels)
                                  : cache.image(blobName, blobs, 520, coverPixels, cornerPixels);
}

std::optional<QImage> ClipGridView::appIcon(const std::optional<QString> &bundleID)
{
    // Live painting never waits on a theme lookup; an off-screen render draws once, whole.
    IconCache &icons = m_context.icons();
    return m_context.isSnapshot() ? icons.appIcon(bundleID) : icons.appIconSoon(bundleID);
}

void ClipGridView::repaintTilesFrom(const QString &bundleID)
{
    for (auto it = m_contents.cbegin(); it != m_contents.cend(); ++it) {
        if (it->appBundleID == bundleID)
            viewport()->update(tileRect(it.key()).toAlignedRect());
    }
}

QString ClipGridView::fileIcon(const QString &path)
{
    return m_context.icons().fileIcon(path);
}

} // namespace ferrow
