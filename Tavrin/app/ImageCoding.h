#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>

#include <optional>

namespace ferrow::ImageCoding {

// Decodes image bytes of any format Qt reads; a null image when they do not decode
// (or would need more memory than the reader allows).
QImage decode(QByteArrayView bytes);

// The image as PNG; nothing for a null image or when encoding fails.
std::optional<QByteArray> pngData(const QImage &image);

} // namespace ferrow::ImageCoding
