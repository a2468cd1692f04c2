/*
 * Builds clipboard items for the panel tests. sampleClip makes a clip dated `ageSeconds` before
 * now, with its hash and byte size taken from its text. sampleImage reuses it for an image, then
 * replaces the blob path, size and hash with those of a PNG it really writes to `blobs`.
 */
#pragma once

#include "store/BlobStore.h"
#include "store/ClipboardItem.h"
#include "store/ContentHasher.h"
#include "support/TestImages.h"
#include "support/Timestamp.h"

#include <QColor>
#include <QImage>
#include <QUuid>

#include <chrono>

namespace ferrow::test {

// A clip as capture makes it, copied in the text editor `ageSeconds` ago.
inline ClipboardItem sampleClip(ContentType type, std::optional<QString> text, qint64 ageSeconds = 120)
{
    const Timestamp created = Timestamp::now() - std::chrono::seconds(ageSeconds);
    // A clip without text hashes a fresh random id instead, so two such clips get different
    // hashes.
    const QString hashed = text.value_or(QUuid::createUuid().toString());
    return ClipboardItem(QUuid::createUuid().toString(QUuid::WithoutBraces), 0, type, std::move(text), std::nullopt,
                         std::nullopt, ContentHasher::hash(hashed), hashed.toUtf8().size(), false, std::nullopt,
                         QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor"), created, created,
                         std::nullopt, false);
}

// An image clip of one colour, its PNG written to `blobs`.
inline ClipboardItem sampleImage(const BlobStore &blobs, QSize size, QColor colour = QColor(80, 140, 220))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QByteArray png = pngBytes(image);
    ClipboardItem item = sampleClip(ContentType::Image, std::nullopt);
    // Size and hash are overwritten here because sampleClip derived them from that random id, not
    // from the image.
    item.blobPath = blobs.write(png, QStringLiteral("png"));
    item.byteSize = png.size();
    item.contentHash = ContentHasher::hash(png);
    return item;
}

} // namespace ferrow::test
