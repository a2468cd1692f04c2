#pragma once

#include "app/PanelFilter.h"
#include "TileContent.h"
#include "TilePainter.h"

#include "store/ClipboardItem.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>

#include <optional>

class QMenu;
class QVariantAnimation;
class QPropertyAnimation;

namespace ferrow {

class PanelContext;

// The panel's grid of clip tiles, three to a row: lays out and paints only the rows in
// view, turns clicks into selection and paste, offers each tile's context menu, and keeps
// the scroll position in step with the panel (top on a new showing or filter, the selected
// tile in view). Off-screen (snapshot model) it draws at most nine tiles, fixed.
class ClipGridView : public QAbstractScrollArea, private TileImageSource {
    Q_OBJECT

public:
    static constexpr double kColumnSpacing = 10;
    static constexpr double kRowSpacing = 10;
    static constexpr double kSidePadding = 16;
    static constexpr double kTopPadding = 12;
    static constexpr int kStaticLimit = 9;
    // The viewport keeps clear of the panel's hairline border, so nothing lies over it and
    // a scroll can move the drawn pixels instead of repainting every tile.
    static constexpr int kViewportInset = 3;

    explicit ClipGridView(PanelContext &context, QWidget *parent = nullptr);
    ~ClipGridView() override;

    // The tile's rectangle in viewport coordinates.
    QRectF tileRect(qsizetype index) const;
    std::optional<qsizetype> indexAt(QPoint viewportPoint) const;
    qsizetype tileCount() const;
    double columnWidth() const;

    // The context menu of the tile at `index` (see TileMenu).
    QMenu *buildContextMenu(qsizetype index, QWidget *parent);

    const QString &hoveredID() const { return m_hoveredID; }
    // What assistive technology reads for the tile at `index`.
    QString accessibleTileName(qsizetype index) const;
    bool isTilePinned(qsizetype index) const { return index < m_items.size() && m_items[index].pinned; }
    bool isTileSelected(qsizetype index) const;
    // Forgets the tile contents kept for repaints; they are made again when painted.
    void releaseCaches();
    // Lays out the tiles of the first screen without their pictures, so the next showing
    // after a release draws at once; pictures load when they are drawn.
    void prepareFirstScreen();

Q_SIGNALS:
    // A tile's menu closed, whatever was chosen: the search field takes the keys back.
    void popupClosed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // TileImageSource
    std::optional<QImage> thumbnail(const QString &blobName, QSize coverPixels, double cornerPixels) override;
    std::optional<QImage> appIcon(const std::optional<QString> &bundleID) override;
    QString fileIcon(const QString &path) override;

    void reloadItems();
    void onSelectionChanged();
    void onFilterChanged();
    void onGenerationChanged();
    void updateScrollRange();
    void scrollToTop();
    void scrollSelectionIntoView();
    void setHovered(const QString &id);
    const TileContent &contentAt(qsizetype index);
    double selectionAmount(const QString &id) const;
    bool paintsOpaque() const;
    void prepareNextTile();
    void prepareTile(qsizetype index, TileImageSource &images);
    void repaintTilesOf(const QString &blobName);
    void repaintTilesFrom(const QString &bundleID);
    void paintBackground(QPainter &painter, const QRect &area) const;

    void selectWhenCurrent(qsizetype index, bool paste);

    PanelContext &m_context;
    QList<ClipboardItem> m_items;
    QHash<qsizetype, TileContent> m_contents;
    bool m_contentsForPinboard = false; // worked out without pinboard names
    QString m_hoveredID;
    QString m_selectedID;
    QString m_previousSelectedID;
    double m_selectionProgress = 1;
    int m_lastSelectedIndex;
    PanelFilter m_lastFilter;
    int m_lastGeneration;
    // Tiles next to the visible rows are laid out while the loop is idle, so the frame
    // that scrolls them in only draws.
    class QTimer *m_prepareTimer;
    std::pair<qsizetype, qsizetype> m_visibleRows{0, -1};
    QVariantAnimation *m_selectionAnimation;
    QPropertyAnimation *m_scrollAnimation;
};

} // namespace ferrow
