/*
 * Draws a single tile into an off-screen image and reads pixels back, to check how TilePainter
 * colours the card's fill and left edge for each hover and selection state. It also checks the
 * height of the content area. Picture lookups are stubbed out, so only the card itself is painted.
 */
#include "SampleClips.h"

#include "panel/TilePainter.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace ferrow::test {
namespace {

// Answers every thumbnail and app-icon request with nothing, so no picture covers the probed
// pixels.
class NoPictures : public TileImageSource {
public:
    std::optional<QImage> thumbnail(const QString &, QSize, double) override { return std::nullopt; }
    std::optional<QImage> appIcon(const std::optional<QString> &) override { return std::nullopt; }
    QString fileIcon(const QString &) override { return QStringLiteral("file"); }
};

// One tile drawn alone at scale 2, with room for its shadow.
QImage drawTile(const TileContent &content, const Palette &palette, TileVisual visual)
{
    // At device pixel ratio 2 the 300 by 190 point canvas is 600 by 380 pixels. The tile at
    // (20,20), 260 by 150 points, leaves a 20-point margin on every side for the shadow.
    QImage image(QSize(300, 190) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    NoPictures pictures;
    TilePainter::paint(painter, QRectF(20, 20, 260, 150), content, palette, visual, pictures);
    return image;
}

TEST(TilePainterTest, FillAndBorderFollowHoverAndSelection)
{
    const TileContent content = tileContent(sampleClip(ContentType::Text, QStringLiteral("x")),
                                            ClipKind::Text, 0, std::nullopt, QDateTime::currentDateTimeUtc());
    // Probes in logical points: an empty spot inside the card, and its left edge.
    const QPoint inside(270 * 2, 100 * 2);
    // Pixel coordinates are points times 2. This probe sits 1 point inside the card's left side at
    // x 20, where the selection's accent border is expected.
    const QPoint edge(21 * 2, 95 * 2);
    for (const bool dark : {true, false}) {
        const Palette palette{dark};
        const QColor base = palette.pick(QColor(27, 30, 37), Qt::white);
        const struct {
            TileVisual visual;
            QColor fill;
            bool accentEdge;
        } cases[] = {
            {{false, 0}, base, false},
            {{true, 0}, palette.tileHover(), false},
            {{false, 1}, base, true},
            {{true, 1}, base, true}, // selected under the pointer keeps the base fill
        };
        for (const auto &c : cases) {
            const QImage image = drawTile(content, palette, c.visual);
            EXPECT_EQ(image.pixelColor(inside), c.fill) << dark << c.visual.hovering << c.visual.selection;
            EXPECT_EQ(image.pixelColor(edge) == palette.accent(), c.accentEdge)
                << dark << c.visual.hovering << c.visual.selection;
        }
    }
}

TEST(TilePainterTest, ContentAreaIsSeventyEightPointsHigh)
{
    EXPECT_EQ(TilePainter::contentRect(QRectF(0, 0, 200, 150)).height(), 78);
}

} // namespace
} // namespace ferrow::test
