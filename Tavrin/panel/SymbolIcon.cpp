/*
 * Turns bundled SVG symbol files into tinted raster images in three stages. svgText loads each
 * file once and adjusts its stroke width and colour, whiteMask renders it white at device pixel
 * size, and tinted recolours that mask. image() caches results by name, quarter-point size,
 * weight, colour and dpr in hundredths. The brush overload of paint keeps its own string-keyed
 * cache. Both paint overloads centre the picture at its logical size in the box, and draw nothing
 * when the symbol yields a null image.
 */
#include "SymbolIcon.h"

#include "app/SymbolFiles.h"

#include <QBrush>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace ferrow::SymbolIcon {

namespace {

QByteArray svgText(const QString &symbolName, Weight weight)
{
    static QHash<QString, QByteArray> sources;
    // Raw bytes are cached per name. A file that cannot be opened is cached as an empty array, so
    // it is not opened again. Each call edits a copy, so the cached bytes stay unchanged.
    auto found = sources.find(symbolName);
    if (found == sources.end()) {
        QFile file(resourcePath(symbolName));
        found = sources.insert(symbolName, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    QByteArray text = *found;
    // Heavier weights draw thicker strokes; filled symbols have none.
    static constexpr const char *strokes[] = {"stroke-width=\"2\"", "stroke-width=\"2.1\"", "stroke-width=\"2.3\"",
                                              "stroke-width=\"2.6\""};
    // Only attributes written exactly as stroke-width="2" change. The weight indexes the table, so
    // regular leaves 2 and bold gives 2.6.
    text.replace("stroke-width=\"2\"", strokes[int(weight)]);
    // Drawn white, then coloured by composition, so one image serves any brush.
    text.replace("currentColor", "#ffffff");
    return text;
}

QImage whiteMask(const QString &symbolName, double pointSize, Weight weight, qreal dpr)
{
    // Example: 14 points at dpr 2 gives a box side of 16.8, times 2 is 33.6, so the image is a 34
    // px square. qMax keeps it at least one pixel.
    const int side = qMax(1, qRound(boxSide(pointSize) * dpr));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(svgText(symbolName, weight));
    // Empty or unparsable SVG gives a null image, which the callers treat as nothing to draw.
    if (!renderer.isValid())
        return {};
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, side, side));
    painter.end();
    // The ratio is set after rendering, so the 34 px image reports a logical size of 17, which
    // paint uses for centring.
    image.setDevicePixelRatio(dpr);
    return image;
}

QImage tinted(const QImage &mask, const QBrush &brush)
{
    QImage image = mask;
    QPainter painter(&image);
    // SourceIn keeps the mask's alpha and takes its colour from the brush, so antialiased edges
    // keep their coverage. The fill uses logical size because the painter works in logical units
    // on an image with a device pixel ratio.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(QPointF(0, 0), image.deviceIndependentSize()), brush);
    return image;
}

} // namespace

QString resourcePath(const QString &symbolName)
{
    return SymbolFiles::resourcePath(symbolName);
}

QImage image(const QString &symbolName, double pointSize, Weight weight, const QColor &color, qreal dpr)
{
    struct Key {
        QString name;
        int size;
        int weight;
        QRgb color;
        int dpr;
        bool operator==(const Key &) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key &k) const noexcept
        {
            return qHashMulti(0, k.name, k.size, k.weight, k.color, k.dpr);
        }
    };
    static std::unordered_map<Key, QImage, KeyHash> cache;
    // Rounding merges near-equal values: 14 and 14.1 points both become 56 quarter points. The
    // colour's alpha is part of the key.
    const Key key{symbolName, qRound(pointSize * 4), int(weight), color.rgba(), qRound(dpr * 100)};
    if (auto found = cache.find(key); found != cache.end())
        return found->second;
    QImage mask = whiteMask(symbolName, pointSize, weight, dpr);
    // A null result is cached too, so an unknown name is not rendered again for the same key.
    QImage result = mask.isNull() ? QImage() : tinted(mask, color);
    // A few hundred entries at most: names x sizes x two schemes x hover states.
    if (cache.size() > 2000)
        cache.clear();
    cache.emplace(key, result);
    return result;
}

void paint(QPainter &painter, const QRectF &box, const QString &symbolName, double pointSize, Weight weight,
           const QColor &color)
{
    const QImage picture = image(symbolName, pointSize, weight, color, painter.device()->devicePixelRatioF());
    if (picture.isNull())
        return;
    const QSizeF size = picture.deviceIndependentSize();
    // The picture is not scaled to the box; it keeps its own size and is centred on the box's
    // centre.
    painter.drawImage(QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size), picture);
}

void paint(QPainter &painter, const QRectF &box, const QString &symbolName, double pointSize, Weight weight,
           const QBrush &brush)
{
    // Only the header's brand glyph is drawn with a brush: one picture per scale is enough.
    static QHash<QString, QImage> pictures;
    const qreal dpr = painter.device()->devicePixelRatioF();
    // The brush is not part of the key: the first brush used for a given name, size, weight and
    // scale decides the picture.
    const QString key = symbolName + u':' + QString::number(pointSize) + u':' + QString::number(int(weight)) + u':' +
                        QString::number(dpr);
    auto found = pictures.constFind(key);
    if (found == pictures.cend()) {
        const QImage mask = whiteMask(symbolName, pointSize, weight, dpr);
        found = pictures.insert(key, mask.isNull() ? QImage() : tinted(mask, brush));
    }
    const QImage picture = *found;
    if (picture.isNull())
        return;
    const QSizeF size = picture.deviceIndependentSize();
    painter.drawImage(QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size), picture);
}

} // namespace ferrow::SymbolIcon
