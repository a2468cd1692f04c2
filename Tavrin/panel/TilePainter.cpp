/*
 * Draws one clip tile onto a QPainter: a rounded card with its shadow, a header row, a content
 * area styled by the clip's kind, and a footer row. `paint` is the entry point. It first tries
 * `drawCachedCard`, which copies a settled card from an image cached per size, sub-pixel offset,
 * scale, theme and state. If that declines, it draws the card directly through `paintCard`.
 * Shadows are blurred images kept in a second cache. These two function-local caches are the only
 * state shared between calls, and `releaseCache` empties both.
 */
#include "TilePainter.h"

#include "BandedFill.h"
#include "KindBadge.h"
#include "SymbolIcon.h"
#include "TextFit.h"
#include "Typography.h"

#include <QCache>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cmath>

namespace ferrow::TilePainter {

namespace {

// Blends each channel, alpha included, linearly from `a` (t = 0) to `b` (t = 1); at t = 0.5 each
// channel lands halfway between them.
QColor mix(const QColor &a, const QColor &b, double t)
{
    const auto lerp = [t](float x, float y) { return float(x + (y - x) * t); };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
                            lerp(a.alphaF(), b.alphaF()));
}

// Scales the colour's existing alpha rather than replacing it: a colour at alpha 0.5 with `alpha`
// 0.5 comes out at 0.25.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

QCache<QString, QImage> &shadowCache()
{
    // Built on first use; each insert has the default cost of 1, so it holds at most 32 shadow
    // images before the least recently used are dropped.
    static QCache<QString, QImage> cache(32);
    return cache;
}

// A soft shadow of a rounded rectangle, blurred once per size, colour and scale.
QImage shadowImage(QSizeF size, double cornerRadius, double blurRadius, const QColor &color, qreal dpr)
{
    QCache<QString, QImage> &cache = shadowCache();
    // Sizes and radii are rounded to one decimal and the scale to two, so cards whose sizes differ
    // by less than that share one image.
    const QString key = QString::asprintf("%.1f:%.1f:%.1f:%.1f:%08x:%.2f", size.width(), size.height(), cornerRadius,
                                          blurRadius, color.rgba(), dpr);
    if (const QImage *found = cache.object(key))
        return *found;
    // The blur spreads past the shape, so the image gets twice the blur radius of empty room on
    // every side: blur 12 gives a 24-point margin.
    const double margin = blurRadius * 2;
    // Blurred at a quarter of the resolution: a shadow has no detail to lose.
    const double scale = dpr / 4;
    // The double-to-int conversion truncates, and the +1 keeps the shape inside. Worked case: a
    // 200×150 card, blur 12, scale 2: (200+48)×0.5+1 = 125 by (150+48)×0.5+1 = 100 pixels.
    const QSize pixels((size.width() + 2 * margin) * scale + 1, (size.height() + 2 * margin) * scale + 1);
    QImage small(pixels, QImage::Format_ARGB32_Premultiplied);
    small.fill(Qt::transparent);
    {
        // Scoped so the painter ends before the image is read for scaling.
        QPainter p(&small);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(margin, margin, size.width(), size.height()), cornerRadius, cornerRadius);
    }
    // Two box passes by down- and up-scaling approximate a Gaussian closely enough.
    const int reduce = std::max(1, int(blurRadius * scale / 2));
    // For the example above, reduce = 12×0.5/2 = 3, so the image shrinks to 41×33 and grows back
    // to 125×100. With blur 2 at scale 2, reduce is 1 and only the smooth rescaling softens it.
    QImage blurred = small.scaled(std::max(1, pixels.width() / reduce), std::max(1, pixels.height() / reduce),
                                  Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Brought up to full device pixels, 496×396 in the example, so it is drawn without further
    // scaling.
    blurred = blurred.scaled(QSize(qRound((size.width() + 2 * margin) * dpr), qRound((size.height() + 2 * margin) * dpr)),
                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // With the ratio set, the image measures in logical points, matching the margin used by
    // drawShadow.
    blurred.setDevicePixelRatio(dpr);
    // The cache takes ownership of its own copy; the returned image is a separate handle to the
    // same pixels.
    cache.insert(key, new QImage(blurred));
    return blurred;
}

void drawShadow(QPainter &painter, const QRectF &card, double blur, double dy, const QColor &color, double opacity)
{
    // A fully faded or fully transparent shadow costs no blur and no image.
    if (opacity <= 0.001 || color.alpha() == 0)
        return;
    // The corner radius 14 matches the card's own rounding in paintCard.
    const QImage shadow = shadowImage(card.size(), 14, blur, color, painter.device()->devicePixelRatioF());
    const double margin = blur * 2;
    painter.save();
    // Multiplies rather than sets the opacity, so a fade already applied by the caller still
    // holds.
    painter.setOpacity(painter.opacity() * opacity);
    // Offset by the margin so the shape inside the image lines up with the card, then moved down
    // by `dy` to drop the shadow.
    painter.drawImage(QRectF(card.left() - margin, card.top() - margin + dy, card.width() + 2 * margin,
                             card.height() + 2 * margin),
                      shadow);
    painter.restore();
}

// Cross-fades the resting look into the selected one by `s`. The tight shadow fades out as a wide
// accent glow fades in, and the hairline outline fades out as a 2-point accent ring fades in. At s
// = 0.25 the resting shadow is at 0.75 opacity, the glow at 0.25, and the outline at 0.75 alpha.
void paintCard(QPainter &painter, const QRectF &card, const Palette &palette, const TileVisual &visual)
{
    // Clamped so an animation value outside 0…1 cannot push opacities or the colour mix out of
    // range.
    const double s = std::clamp(visual.selection, 0.0, 1.0);
    drawShadow(painter, card, 2, 1, palette.pick(QColor(0, 0, 0, 0), QColor::fromRgbF(0, 0, 0, 0.05f)), 1 - s);
    drawShadow(painter, card, 12, 4, withAlpha(palette.accent(), palette.isDark ? 0.35 : 0.25), s);
    const QColor base = palette.pick(QColor(27, 30, 37), Qt::white);
    const QColor idle = visual.hovering ? palette.tileHover() : base;
    painter.setPen(Qt::NoPen);
    // Moves from the hover tint toward the base colour as selection grows, so a fully selected
    // card shows no hover tint.
    painter.setBrush(mix(idle, base, s));
    painter.drawRoundedRect(card, 14, 14);
    painter.setBrush(Qt::NoBrush);
    if (s < 1) {
        painter.setPen(QPen(withAlpha(palette.ink(0.06, 0.07), 1 - s), 1));
        // Inset by half a point so the 1-point stroke lies wholly inside the card; the radius
        // shrinks by the same amount to stay concentric.
        painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 13.5, 13.5);
    }
    if (s > 0) {
        painter.setPen(QPen(withAlpha(palette.accent(), s), 2));
        // The 2-point ring is inset by 1 so its full width falls inside the card edge.
        painter.drawRoundedRect(card.adjusted(1, 1, -1, -1), 13, 13);
    }
}

QPainterPath roundedRectPath(const QRectF &rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A settled card (at rest, hovered or selected) is drawn once into an image, shadow included,
// and copied from there: filling and outlining a rounded rectangle this tall makes the
// raster engine split the spans over its worker threads, and waiting for them cost more
// than the drawing on a busy machine. Cards in motion are drawn directly.
QCache<QString, QImage> &cardCache()
{
    // At most 12 card images.
    static QCache<QString, QImage> cache(12);
    return cache;
}

// Returns false whenever the caller must draw the card itself.
bool drawCachedCard(QPainter &painter, const QRectF &card, const Palette &palette, const TileVisual &visual)
{
    const bool selected = visual.selection >= 1;
    // The scale to device pixels, whether the device's own or that of a render into a
    // larger image; anything but a plain scale is drawn directly.
    const QTransform toDevice = painter.deviceTransform();
    const qreal dpr = toDevice.m11();
    // Mid-animation selections, rotated or sheared transforms, unequal x and y scales and
    // non-positive scales are not cached.
    if ((visual.selection > 0 && !selected) || toDevice.type() > QTransform::TxScale || toDevice.m22() != dpr ||
        dpr <= 0)
        return false;
    const bool hovering = visual.hovering && !selected; // a selected card ignores the pointer
    // The image is made for the card's offset within a device pixel, so it is copied pixel
    // for pixel and looks exactly as if drawn in place.
    const QPointF device = toDevice.map(card.topLeft());
    // The card's offset within its device pixel, rounded to 1/64: a device x of 103.3 gives
    // round(0.3×64)/64 = 19/64.
    const QPointF fraction(std::round((device.x() - std::floor(device.x())) * 64) / 64,
                           std::round((device.y() - std::floor(device.y())) * 64) / 64);
    // Room for the shadow: twice its blur around the card, and its drop below.
    const int margin = qCeil((selected ? 2 * 12 + 4 : 2 * 2 + 1) * dpr);
    QCache<QString, QImage> &cache = cardCache();
    // Four decimals keep the 1/64 steps (0.015625) apart. The state flags are in the key because
    // only a selection of exactly 0 or 1 gets this far.
    const QString key = QString::asprintf("%.2f:%.2f:%.4f:%.4f:%.2f:%d%d%d", card.width(), card.height(), fraction.x(),
                                          fraction.y(), dpr, int(palette.isDark), int(hovering), int(selected));
    QImage *image = cache.object(key);
    if (!image) {
        // Wide enough for the card plus its sub-pixel offset, rounded up, plus the shadow margin
        // on both sides.
        image = new QImage(qCeil(card.width() * dpr + fraction.x()) + 2 * margin,
                           qCeil(card.height() * dpr + fraction.y()) + 2 * margin, QImage::Format_ARGB32_Premultiplied);
        image->setDevicePixelRatio(dpr);
        image->fill(Qt::transparent);
        QPainter p(image);
        p.setRenderHint(QPainter::Antialiasing);
        // Placed at margin plus fraction in device pixels, divided by the scale because the image
        // measures in points.
        paintCard(p, QRectF(QPointF(margin + fraction.x(), margin + fraction.y()) / dpr, card.size()), palette,
                  TileVisual{hovering, selected ? 1.0 : 0.0});
        // Ended before the image is cached and copied, so its drawing is complete.
        p.end();
        cache.insert(key, image);
    }
    // Shifting back by (fraction + margin)/dpr puts the image's origin on a whole device pixel.
    // With x = 103.3 at scale 2 and margin 10: 51.65 − (10 + 19/64)/2 ≈ 46.50 points, which is 93
    // device pixels.
    painter.drawImage(card.topLeft() - (fraction + QPointF(margin, margin)) / dpr, *image);
    return true;
}

// Lays out left to right (app icon, then kind badge) and right to left (quick-paste hint, then
// pin) within the same row.
void paintHeader(QPainter &painter, const QRectF &row, const TileContent &content, const Palette &palette,
                 TileImageSource &images)
{
    double x = row.left();
    // No value means no slot at all. A null image draws a grey rounded square in the 16-point
    // slot, so the badge keeps its place when the icon arrives.
    if (const std::optional<QImage> icon = images.appIcon(content.appBundleID)) {
        const QRectF place(x, row.center().y() - 8, 16, 16);
        painter.save();
        if (icon->isNull()) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(palette.ink(0.06, 0.06));
            painter.drawRoundedRect(place, 4, 4);
        } else {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(place, *icon);
        }
        painter.restore();
        // The 16-point icon plus a 6-point gap.
        x += 16 + 6;
    }
    KindBadge::paint(painter, QRectF(x, row.top(), row.right() - x, row.height()), content.kind, palette);
    double right = row.right();
    if (!content.quickPasteHint.isEmpty()) {
        const QFont font = Typography::font(10, QFont::DemiBold, Typography::Design::rounded);
        // Text width plus 5 points of padding on each side.
        const double width = QFontMetricsF(font).horizontalAdvance(content.quickPasteHint) + 10;
        const QRectF cap(right - width, row.center().y() - 8, width, 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette.ink(0.09, 0.06));
        painter.drawRoundedRect(cap, 4, 4);
        painter.setFont(font);
        painter.setPen(palette.textTertiary());
        painter.drawText(cap, Qt::AlignCenter, content.quickPasteHint);
        // The pin, if any, sits 6 points left of the hint.
        right = cap.left() - 6;
    }
    if (content.pinned) {
        const double side = SymbolIcon::boxSide(10);
        SymbolIcon::paint(painter, QRectF(right - side, row.center().y() - side / 2, side, side),
                          QStringLiteral("pin.fill"), 10, SymbolIcon::Weight::semibold, palette.accent());
    }
}

void paintPlaceholder(QPainter &painter, const QRectF &area, const Palette &palette)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.pick(QColor::fromRgbF(0, 0, 0, 0.3f), QColor(241, 243, 248)));
    drawPathInBands(painter, roundedRectPath(area, 9));
    SymbolIcon::paint(painter, area, QStringLiteral("photo"), 22, SymbolIcon::Weight::regular, palette.textTertiary());
}

void paintImage(QPainter &painter, const QRectF &area, const TileContent &content, const Palette &palette,
                TileImageSource &images)
{
    // The thumbnail is asked for in device pixels, with its 9-point corner radius converted to
    // match.
    const qreal dpr = painter.device()->devicePixelRatioF();
    const QSize cover(qRound(area.width() * dpr), qRound(area.height() * dpr));
    const std::optional<QImage> picture =
        content.blobPath ? images.thumbnail(*content.blobPath, cover, 9 * dpr) : std::optional<QImage>();
    // No blob path, no thumbnail yet, or a null one all show the placeholder.
    if (!picture || picture->isNull()) {
        paintPlaceholder(painter, area, palette);
        return;
    }
    if (picture->size() == cover) {
        // Made for this very box, corners included: a plain copy, no scaling, no clip.
        QImage exact = *picture;
        exact.setDevicePixelRatio(dpr);
        painter.drawImage(area.topLeft(), exact);
        return;
    }
    // Aspect fill: the centred part of the picture with the area's proportions.
    QRectF source(QPointF(0, 0), picture->size());
    const double aspect = area.width() / area.height();
    if (source.width() / source.height() > aspect)
        source = QRectF((source.width() - source.height() * aspect) / 2, 0, source.height() * aspect, source.height());
    else
        source = QRectF(0, (source.height() - source.width() / aspect) / 2, source.width(), source.width() / aspect);
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(area, 9, 9);
    // A picture scaled into the area has no rounded corners of its own, so the area's rounded
    // outline clips it.
    painter.setClipPath(clip, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(area, *picture, source);
    painter.restore();
}

void paintCode(QPainter &painter, const QRectF &area, const TileContent &content, const Palette &palette)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.pick(QColor::fromRgbF(0, 0, 0, 0.3f), QColor(241, 243, 248)));
    drawPathInBands(painter, roundedRectPath(area, 8));
    const QFont font = Typography::font(11, QFont::Normal, Typography::Design::monospaced);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(withAlpha(palette.textPrimary(), 0.9));
    const QRectF inner = area.adjusted(8, 8, -8, -8);
    double y = inner.top();
    painter.save();
    // Every code line is drawn, and the clip hides any that run below the area.
    painter.setClipRect(area, Qt::IntersectClip);
    for (const QString &line : content.codeLines) {
        painter.drawText(QPointF(inner.left(), y + metrics.ascent()),
                         metrics.elidedText(line, Qt::ElideRight, inner.width()));
        // Lines follow each other at the font's height plus 2 points.
        y += metrics.height() + 2;
    }
    painter.restore();
}

void paintColor(QPainter &painter, const QRectF &area, const TileContent &content, const Palette &palette)
{
    // A colour clip without a parsed colour draws nothing in its area.
    if (!content.color)
        return;
    const ClipColor &c = *content.color;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha)));
    drawPathInBands(painter, roundedRectPath(area, 9));
    painter.setPen(QPen(palette.ink(0.06, 0.07), 1));
    painter.setBrush(Qt::NoBrush);
    drawPathInBands(painter, roundedRectPath(area.adjusted(0.5, 0.5, -0.5, -0.5), 8.5));
    painter.setFont(Typography::font(12, QFont::DemiBold, Typography::Design::monospaced));
    // `darkColorLabel` chooses dark text for a light swatch and near-white text otherwise.
    painter.setPen(content.darkColorLabel ? QColor::fromRgbF(0, 0, 0, 0.78f) : QColor::fromRgbF(1, 1, 1, 0.95f));
    painter.drawText(area.adjusted(8, 8, -8, -8), Qt::AlignLeft | Qt::AlignBottom, content.colorHex);
}

void paintFiles(QPainter &painter, const QRectF &area, const TileContent &content, const Palette &palette,
                TileImageSource &images)
{
    double x = area.left();
    // Without a first file path, the text column takes the full width.
    if (content.firstFilePath) {
        const QRectF icon(x, area.center().y() - 19, 38, 38);
        SymbolIcon::paint(painter, icon, images.fileIcon(*content.firstFilePath), 30, SymbolIcon::Weight::regular,
                          palette.textSecondary());
        x += 38 + 10;
    }
    const QRectF column(x, area.top(), area.right() - x, area.height());
    const TextFit::Style nameStyle{Typography::font(13, QFont::DemiBold), palette.textPrimary(), 2};
    const TextFit::Style moreStyle{Typography::font(11.5), palette.textSecondary(), 1};
    const double nameHeight = TextFit::height(content.fileName, column.width(), nameStyle);
    const double moreHeight = content.moreFiles.isEmpty() ? 0 : QFontMetricsF(moreStyle.font).height() + 2;
    const double top = column.center().y() - (nameHeight + moreHeight) / 2;
    TextFit::draw(painter, QRectF(column.left(), top, column.width(), nameHeight), content.fileName, nameStyle);
    // The second line is set 2 points below the name, matching the 2 points counted in its height.
    if (!content.moreFiles.isEmpty())
        TextFit::draw(painter, QRectF(column.left(), top + nameHeight + 2, column.width(), moreHeight),
                      content.moreFiles, moreStyle);
}

void paintContent(QPainter &painter, const QRectF &area, const TileContent &content, const Palette &palette,
                  TileImageSource &images)
{
    // Each kind picks its own font and text style for TextFit; Code, Color, Image and Files have
    // their own painters.
    switch (content.kind) {
    case ClipKind::Text:
        TextFit::draw(painter, area, content.text,
                      {Typography::font(13), palette.textPrimary(), 4, 1.5, 1, false, Qt::AlignLeft});
        break;
    case ClipKind::Number:
        TextFit::draw(painter, area, content.text,
                      {Typography::font(30, QFont::DemiBold, Typography::Design::rounded), palette.textPrimary(), 1, 0,
                       0.5, false, Qt::AlignLeft | Qt::AlignTop});
        break;
    case ClipKind::Email:
        TextFit::draw(painter, area, content.text,
                      {Typography::font(15, QFont::DemiBold), palette.textPrimary(), 2, 0, 0.8});
        break;
    case ClipKind::Link: {
        const TextFit::Style hostStyle{Typography::font(16, QFont::DemiBold), palette.textPrimary(), 1};
        // The host's drawn height moves the detail text down, with 4 points between them.
        const double used = TextFit::draw(painter, area, content.linkHost, hostStyle);
        TextFit::draw(painter, area.adjusted(0, used + 4, 0, 0), content.linkDetail,
                      {Typography::font(11.5), palette.textSecondary(), 2, 0, 1, true});
        break;
    }
    case ClipKind::Code: paintCode(painter, area, content, palette); break;
    case ClipKind::Color: paintColor(painter, area, content, palette); break;
    case ClipKind::Image: paintImage(painter, area, content, palette, images); break;
    case ClipKind::Files: paintFiles(painter, area, content, palette, images); break;
    }
}

void paintFooter(QPainter &painter, const QRectF &row, const TileContent &content, const Palette &palette)
{
    const QFont font = Typography::font(11);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(palette.textTertiary());
    double x = row.left();
    const double ageWidth = metrics.horizontalAdvance(content.age);
    // The age goes first at the left, and everything after it is placed from its measured width.
    painter.drawText(QRectF(x, row.top() - 2, ageWidth + 1, row.height() + 4), Qt::AlignLeft | Qt::AlignVCenter,
                     content.age);
    x += ageWidth + 5;
    double right = row.right();
    if (content.folderName) {
        // The folder name gets at most 45% of the row (90 points of a 200-point row) and is elided
        // to fit.
        const double nameWidth = std::min(metrics.horizontalAdvance(*content.folderName), row.width() * 0.45);
        const QString name = metrics.elidedText(*content.folderName, Qt::ElideRight, nameWidth + 1);
        painter.drawText(QRectF(right - nameWidth - 1, row.top() - 2, nameWidth + 1, row.height() + 4),
                         Qt::AlignRight | Qt::AlignVCenter, name);
        const double side = SymbolIcon::boxSide(9);
        // `right` moves left past the name, a 3-point gap and the stack icon, then 4 more, leaving
        // the boundary for the app name.
        right -= nameWidth + 1 + 3 + side;
        SymbolIcon::paint(painter, QRectF(right, row.center().y() - side / 2, side, side),
                          QStringLiteral("rectangle.stack"), 9, SymbolIcon::Weight::semibold, palette.textTertiary());
        right -= 4;
    }
    if (content.appName) {
        const double dot = metrics.horizontalAdvance(QStringLiteral("·"));
        painter.setPen(palette.textTertiary());
        painter.drawText(QRectF(x, row.top() - 2, dot + 1, row.height() + 4), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("·"));
        x += dot + 5;
        // Clamped to zero so a row already filled by age and folder gives the app name no width
        // rather than a negative one.
        const QString name = metrics.elidedText(*content.appName, Qt::ElideRight, std::max(0.0, right - x));
        painter.drawText(QRectF(x, row.top() - 2, std::max(0.0, right - x), row.height() + 4),
                         Qt::AlignLeft | Qt::AlignVCenter, name);
    }
}

} // namespace

void releaseCache()
{
    // Both the shadow images and the cached card images are dropped; later paints rebuild them on
    // demand.
    shadowCache().clear();
    cardCache().clear();
}

QRectF contentRect(const QRectF &card)
{
    // For a 150-point card the inner box is 126 high, the content starts 18 + 8 below its top, and
    // its height is 126 − 18 − 14 − 2×8 = 78.
    const QRectF inner = card.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    return QRectF(inner.left(), inner.top() + kHeaderHeight + kSpacing, inner.width(),
                  inner.height() - kHeaderHeight - kFooterHeight - 2 * kSpacing);
}

void paint(QPainter &painter, const QRectF &card, const TileContent &content, const Palette &palette,
           const TileVisual &visual, TileImageSource &images)
{
    // Saved and restored around the whole tile, so the render hints, pens, brushes and fonts set
    // here do not reach the caller.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The card is drawn first, and the header, content and footer are painted over it.
    if (!drawCachedCard(painter, card, palette, visual))
        paintCard(painter, card, palette, visual);
    const QRectF inner = card.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    paintHeader(painter, QRectF(inner.left(), inner.top(), inner.width(), kHeaderHeight), content, palette, images);
    paintContent(painter, contentRect(card), content, palette, images);
    paintFooter(painter, QRectF(inner.left(), inner.bottom() - kFooterHeight, inner.width(), kFooterHeight), content,
                palette);
    painter.restore();
}

} // namespace ferrow::TilePainter
