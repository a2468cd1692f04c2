#include "ImageCoding.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

namespace ferrow::ImageCoding {

QImage decode(QByteArrayView bytes)
{
    QByteArray data = bytes.toByteArray();
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // Qt's reader refuses images that would need more than its allocation limit (128 MB
    // by default, about 33 megapixels): a 40-megapixel copy is skipped, not decoded.
    return reader.read();
}

std::optional<QByteArray> pngData(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image) || png.isEmpty())
        return std::nullopt;
    return png;
}

} // namespace ferrow::ImageCoding
