#pragma once

#include <QBuffer>
#include <QColor>
#include <QImage>

namespace ferrow::test {

// A small solid image encoded as PNG.
inline QByteArray pngOf(QColor color, int size = 4)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace ferrow::test
