#include "ThumbnailCache.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/mman.h>

#include <cstring>

namespace ferrow {

namespace {

// Large screenshots exceed Qt's default decode limit of 128 MB; a limit must stay,
// since a small PNG can expand to any size.
constexpr int kDecodeLimitMB = 320;

// A stored picture opened for decoding: its bytes and a reader over them that turns the
// picture upright as its own orientation says. Not movable: the reader reads the bytes in
// place.
class BlobImageReader {
public:
    BlobImageReader(const QString &blobName, const BlobStore &blobs)
    {
        try {
            m_bytes = blobs.read(blobName);
            m_isReadable = true;
        } catch (const std::exception &) {
            return;
        }
        m_buffer.setBuffer(&m_bytes);
        m_reader.setDevice(&m_buffer);
        m_reader.setAutoTransform(true);
    }
    BlobImageReader(const BlobImageReader &) = delete;
    BlobImageReader &operator=(const BlobImageReader &) = delete;

    // False when the blob could not be read (missing, damaged folder).
    bool isReadable() const { return m_isReadable; }
    QImageReader &reader() { return m_reader; }

private:
    QByteArray m_bytes;
    QBuffer m_buffer;
    QImageReader m_reader;
    bool m_isReadable = false;
};

QSize scaledToCover(QSize source, QSize cover, double maxPixel)
{
    if (source.isEmpty())
        return source;
    double scale = 1.0;
    if (!cover.isEmpty())
        scale = std::max(double(cover.width()) / source.width(), double(cover.height()) / source.height());
    scale = std::min(scale, maxPixel / std::max(source.width(), source.height()));
    scale = std::min(scale, 1.0); // never enlarged
    return QSize(std::max(1, qRound(source.width() * scale)), std::max(1, qRound(source.height() * scale)));
}

void unmapPixels(void *info)
{
    const auto *mapping = static_cast<std::pair<void *, size_t> *>(info);
    munmap(mapping->first, mapping->second);
    delete mapping;
}

// The thumbnail's pixels in pages of their own. Thumbnails are made on workers and freed
// on the main thread; from the heap, the freed pages stay with the worker's allocator arena
// and the process keeps its size after the cache lets go. Mapped pages go back at once.
QImage inOwnPages(const QImage &image)
{
    const size_t bytes = size_t(image.sizeInBytes());
    void *pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pixels == MAP_FAILED)
        return image;
    std::memcpy(pixels, image.constBits(), bytes);
    return QImage(static_cast<uchar *>(pixels), image.width(), image.height(), image.bytesPerLine(), image.format(),
                  unmapPixels, new std::pair<void *, size_t>(pixels, bytes));
}

// The picture with its corners cut round (transparent outside).
QImage rounded(const QImage &image, double radius)
{
    QImage result(image.size(), QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(image));
    painter.drawRoundedRect(QRectF(result.rect()), radius, radius);
    return result;
}

} // namespace

ThumbnailCache::ThumbnailCache(QObject *parent) : QObject(parent)
{
    QImageReader::setAllocationLimit(kDecodeLimitMB);

    m_pool.setMaxThreadCount(2);
    m_pool.setExpiryTimeout(2000);
}

ThumbnailCache::~ThumbnailCache()
{
    m_pool.clear();
    m_pool.waitForDone();
}

std::optional<QImage> ThumbnailCache::decode(const QString &blobName, const BlobStore &blobs, double maxPixel,
                                             QSize cover, double cornerRadius)
{
    BlobImageReader blob(blobName, blobs);
    if (!blob.isReadable())
        return std::nullopt;
    QImageReader &reader = blob.reader();
    QSize source = reader.size();
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        source.transpose();
    const QSize target = scaledToCover(source, cover, maxPixel);
    if (target.isValid() && target != source && !(reader.transformation() & QImageIOHandler::TransformationRotate90))
        reader.setScaledSize(target);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    if (image.size() != target && target.isValid())
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Keep only the part the box shows, so the cache holds no pixels nobody sees.
    if (!cover.isEmpty() && !image.size().isEmpty()) {
        const double aspect = double(cover.width()) / cover.height();
        QSize crop = image.size();
        if (double(crop.width()) / crop.height() > aspect)
            crop.setWidth(std::max(1, qRound(crop.height() * aspect)));
        else
            crop.setHeight(std::max(1, qRound(crop.width() / aspect)));
        image = image.copy(QRect(QPoint((image.width() - crop.width()) / 2, (image.height() - crop.height()) / 2), crop));
        // A small picture is enlarged here, once, rather than on every paint.
        if (image.size() != cover)
            image = image.scaled(cover, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (cornerRadius > 0)
        return inOwnPages(rounded(image, cornerRadius));
    return inOwnPages(
        image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32));
}

std::optional<QImage> ThumbnailCache::decodeFitted(const QString &blobName, const BlobStore &blobs, QSize box)
{
    BlobImageReader blob(blobName, blobs);
    if (!blob.isReadable())
        return std::nullopt;
    QImage image = blob.reader().read();
    if (image.isNull())
        return std::nullopt;
    // Fitted, enlarged or reduced, and never cropped.
    if (!box.isEmpty())
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

std::optional<QImage> ThumbnailCache::image(const QString &blobName, const BlobStore &blobs, double maxPixel,
                                            QSize cover, double cornerRadius)
{
    if (auto found = m_images.constFind(blobName); found != m_images.cend())
        return *found;
    if (m_failed.contains(blobName) || m_pending.contains(blobName))
        return std::nullopt;
    m_pending.insert(blobName);
    const quint64 generation = m_generation;
    QPointer<ThumbnailCache> self(this);
    (void)QtConcurrent::run(&m_pool, [self, generation, blobName, blobs, maxPixel, cover, cornerRadius] {
        std::optional<QImage> result = decode(blobName, blobs, maxPixel, cover, cornerRadius);
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation, blobName, result] {
                if (self)
                    self->finished(generation, blobName, result);
            },
            Qt::QueuedConnection);
    });
    return std::nullopt;
}

std::optional<QImage> ThumbnailCache::imageNow(const QString &blobName, const BlobStore &blobs, double maxPixel,
                                               QSize cover, double cornerRadius)
{
    if (auto found = m_images.constFind(blobName); found != m_images.cend())
        return *found;
    std::optional<QImage> result = decode(blobName, blobs, maxPixel, cover, cornerRadius);
    if (result)
        store(blobName, *result);
    return result;
}

void ThumbnailCache::loadFitted(const QString &blobName, const BlobStore &blobs, QSize box)
{
    QPointer<ThumbnailCache> self(this);
    (void)QtConcurrent::run(&m_pool, [self, blobName, blobs, box] {
        std::optional<QImage> result = decodeFitted(blobName, blobs, box);
        QMetaObject::invokeMethod(
            self.data(),
            [self, blobName, result] {
                if (self)
                    Q_EMIT self->fittedReady(blobName, result.value_or(QImage()), result.has_value());
            },
            Qt::QueuedConnection);
    });
}

void ThumbnailCache::finished(quint64 generation, const QString &blobName, const std::optional<QImage> &image)
{
    if (generation != m_generation)
        return;
    m_pending.remove(blobName);
    if (!image)
        m_failed.insert(blobName);
    else {
        store(blobName, *image);
        Q_EMIT ready(blobName);
    }
    if (m_pending.isEmpty())
        Q_EMIT settled();
}

void ThumbnailCache::store(const QString &blobName, const QImage &image)
{
    if (m_images.size() > kFlushAbove)
        m_images.clear();
    m_images.insert(blobName, image);
}

void ThumbnailCache::forgetFailures()
{
    m_failed.clear();
}

void ThumbnailCache::clear()
{
    ++m_generation;
    m_images.clear();
    m_images.squeeze();
    m_pending.clear();
    m_failed.clear();

}

void ThumbnailCache::waitForLoads()
{
    m_pool.waitForDone();
}

} // namespace ferrow
