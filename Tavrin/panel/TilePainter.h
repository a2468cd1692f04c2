#pragma once

#include "Palette.h"
#include "TileContent.h"

#include <QImage>
#include <QRectF>

#include <optional>

class QPainter;

namespace ferrow {

// Where a tile gets its pictures. The live grid answers from caches that load in the
// background (nothing yet means the placeholder for now); off-screen rendering decodes
// on the spot.
class TileImageSource {
public:
    virtual ~TileImageSource() = default;
    // The picture cut to `coverPixels` with rounded corners, or nothing (yet).
    virtual std::optional<QImage> thumbnail(const QString &blobName, QSize coverPixels, double cornerPixels) = 0;
    // The source application's icon; nothing when it has none; a null image while it is
    // still being looked up (its place is kept, so nothing shifts when it comes).
    virtual std::optional<QImage> appIcon(const std::optional<QString> &bundleID) = 0;
    virtual QString fileIcon(const QString &path) = 0;
};

// How a tile looks beyond its content: pointer over it, and how far the selection has
// come in (0 unselected, 1 selected; in between while it animates).
struct TileVisual {
    bool hovering = false;
    double selection = 0;
};

// Draws one clip tile from its content. Shared by the scrolling grid and the static grid
// of off-screen rendering; reads nothing but its arguments and the image source.
namespace TilePainter {

constexpr double kHeight = 150;
constexpr double kPadding = 12;
constexpr double kHeaderHeight = 18;
constexpr double kFooterHeight = 14;
constexpr double kSpacing = 8;

// The content area of a tile drawn in `card`: 78 points high for a 150-point card.
QRectF contentRect(const QRectF &card);

// Forgets the blurred shadows kept for repaints.
void releaseCache();

void paint(QPainter &painter, const QRectF &card, const TileContent &content, const Palette &palette,
           const TileVisual &visual, TileImageSource &images);

} // namespace TilePainter

} // namespace ferrow
