#pragma once

#include "store/BlobStore.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QThreadPool>

#include <optional>

namespace ferrow {

// Small images of image clips, made from their blob files. Painting never waits for one:
// a miss starts a read and decode on a worker and answers nothing; `ready` tells the
// views to repaint. The key is the blob name alone. Above 300 entries the next new one
// empties the cache; a blob that failed is not tried again until forgetFailures().
// Main thread, except the workers, which touch only their own copy of the inputs.
class ThumbnailCache : public QObject {
    Q_OBJECT

public:
    static constexpr int kFlushAbove = 300;

    explicit ThumbnailCache(QObject *parent = nullptr);
    ~ThumbnailCache() override;

    // The cached thumbnail, else nothing (and a load starts unless one is running or the
    // blob failed before). `cover` is the box the image will fill, in pixels: the
    // thumbnail is cut to exactly that box with corners of `cornerRadius` pixels rounded
    // off, so painting it is a plain copy; without a box it keeps its proportions, its
    // longer side at most `maxPixel`.
    std::optional<QImage> image(const QString &blobName, const BlobStore &blobs, double maxPixel, QSize cover,
                                double cornerRadius = 0);
    // The same, read and decoded on the spot: for off-screen rendering, which has no
    // later frame to wait for.
    std::optional<QImage> imageNow(const QString &blobName, const BlobStore &blobs, double maxPixel, QSize cover,
                                   double cornerRadius = 0);

    // A whole image for the preview card, fitted into `box`; decoded on a worker like a
    // thumbnail but never cached here.
    void loadFitted(const QString &blobName, const BlobStore &blobs, QSize box);
    static std::optional<QImage> decodeFitted(const QString &blobName, const BlobStore &blobs, QSize box);

    static std::optional<QImage> decode(const QString &blobName, const BlobStore &blobs, double maxPixel, QSize cover,
                                        double cornerRadius = 0);

    void forgetFailures();
    // Drops every image and pending result (the panel was hidden a while).
    void clear();
    int count() const { return int(m_images.size()); }
    bool isPending(const QString &blobName) const { return m_pending.contains(blobName); }
    // Some load of this showing still runs.
    bool isLoading() const { return !m_pending.isEmpty(); }
    // Waits for the running loads; tests and the benchmark only.
    void waitForLoads();

Q_SIGNALS:
    void ready(const QString &blobName);
    void fittedReady(const QString &blobName, const QImage &image, bool ok);
    // The last running load of this showing finished, with a picture or without.
    void settled();

private:
    void store(const QString &blobName, const QImage &image);
    void finished(quint64 generation, const QString &blobName, const std::optional<QImage> &image);

    QHash<QString, QImage> m_images;
    QSet<QString> m_pending;
    QSet<QString> m_failed;
    quint64 m_generation = 0;
    QThreadPool m_pool;
};

} // namespace ferrow
