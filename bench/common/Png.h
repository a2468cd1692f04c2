#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace ferrow::bench {

// The image as PNG bytes, as a copying application puts it on the clipboard.
inline QByteArray pngBytes(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace ferrow::bench
