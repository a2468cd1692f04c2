/*
 * Tests the panel's two picture caches on their own, over a temporary blob folder and a fake
 * source-app resolver. ThumbnailCache::image never blocks: the first ask starts a background
 * decode and returns nothing, ready and settled report progress, and later asks get the stored
 * picture. imageNow answers at once, which is how the flush test fills the cache quickly.
 * IconCache maps file paths to icon names from the extension alone, asks the resolver once per
 * app, and appIconSoon returns a placeholder until a queued lookup emits appIconReady.
 */
#include "QStringPrinting.h"

#include "panel/IconCache.h"
#include "panel/ThumbnailCache.h"
#include "platform/FakeSourceAppResolver.h"
#include "store/BlobStore.h"
#include "support/TempDir.h"
#include "support/TestImages.h"

#include <QFile>
#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace ferrow::test {
namespace {

// The picture caches alone, over a temporary blob folder.
class PictureCacheTest : public ::testing::Test {
protected:
    // Declared before blobs, since the blob store's folder is built from this temporary directory.
    TempDir dir;
    BlobStore blobs{dir.filePath(QStringLiteral("Blobs"))};
    FakeSourceAppResolver sourceApps;

    QString writePng(QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::green);
        // The name returned by the store is the key the caches use.
        return blobs.write(pngBytes(image), QStringLiteral("png"));
    }

    // Asks until the answer is there; the first ask starts the load.
    std::optional<QImage> load(ThumbnailCache &cache, const QString &name, double maxPixel = 520, QSize cover = {})
    {
        if (std::optional<QImage> image = cache.image(name, blobs, maxPixel, cover))
            return image;
        // Blocks until the decodes end; processEvents then lets queued events run so the second
        // ask finds the result.
        cache.waitForLoads();
        QCoreApplication::processEvents();
        return cache.image(name, blobs, maxPixel, cover);
    }
};

TEST_F(PictureCacheTest, ThumbnailsLoadOffThePaintAndKeepTheirFirstSize)
{
    ThumbnailCache cache;
    const QString name = writePng(QSize(1000, 500));
    // Nothing yet: a paint never waits for a decode.
    EXPECT_FALSE(cache.image(name, blobs, 520, {}).has_value());
    EXPECT_TRUE(cache.isPending(name));
    QSignalSpy ready(&cache, &ThumbnailCache::ready);
    ASSERT_TRUE(ready.wait(5000));
    const std::optional<QImage> first = cache.image(name, blobs, 520, {});
    ASSERT_TRUE(first.has_value());
    // The longer side is scaled to maxPixel and the ratio kept: 1000×500 at 520 gives 520×260.
    EXPECT_EQ(first->size(), QSize(520, 260));
    // A later ask with a smaller maxPixel still gets the size stored first.
    EXPECT_EQ(cache.image(name, blobs, 100, {})->size(), QSize(520, 260));
    // Small pictures are never enlarged; a cover box keeps only what it shows.
    EXPECT_EQ(load(cache, writePng(QSize(100, 50)))->size(), QSize(100, 50));
    // An 800×800 picture with a 200×100 cover box is stored at exactly 200×100.
    EXPECT_EQ(load(cache, writePng(QSize(800, 800)), 520, QSize(200, 100))->size(), QSize(200, 100));
}

TEST_F(PictureCacheTest, FlushesAboveThreeHundredOnANewEntry)
{
    ThumbnailCache cache;
    const QString name = writePng(QSize(4, 4));
    // One file under many names fills the cache without many files.
    QList<QString> names{name};
    // Adds kFlushAbove copies, so with the original there are kFlushAbove + 1 names.
    for (int i = 0; i < ThumbnailCache::kFlushAbove; ++i) {
        const QString copy = blobs.write(blobs.read(name), QStringLiteral("png"));
        names << copy;
    }
    for (const QString &n : names)
        ASSERT_TRUE(cache.imageNow(n, blobs, 520, {}).has_value());
    EXPECT_EQ(cache.count(), ThumbnailCache::kFlushAbove + 1);
    cache.imageNow(names.first(), blobs, 520, {}); // a hit changes nothing
    EXPECT_EQ(cache.count(), ThumbnailCache::kFlushAbove + 1);
    // A new name while the count is above kFlushAbove empties the cache first, so only the new
    // entry remains.
    cache.imageNow(writePng(QSize(4, 4)), blobs, 520, {});
    EXPECT_EQ(cache.count(), 1);
}

TEST_F(PictureCacheTest, FailuresAreRememberedUntilTheNextShowing)
{
    ThumbnailCache cache;
    const QString missing = QStringLiteral("0A0A0A0A-0000-0000-0000-000000000000.png");
    EXPECT_FALSE(load(cache, missing).has_value());
    // A failed load adds no entry to count.
    EXPECT_EQ(cache.count(), 0);
    // Written now, but this showing does not read it again.
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.save(blobs.root() + u'/' + missing, "PNG");
    // The remembered failure answers at once without starting another load, so nothing is pending.
    EXPECT_FALSE(cache.image(missing, blobs, 520, {}).has_value());
    EXPECT_FALSE(cache.isPending(missing));
    cache.forgetFailures();
    // forgetFailures clears that memory, and the file now written decodes.
    EXPECT_TRUE(load(cache, missing).has_value());

    // Bytes that are no picture: the placeholder, no crash.
    const QString junk = blobs.write(QByteArray("not a picture"), QStringLiteral("png"));
    EXPECT_FALSE(load(cache, junk).has_value());
}

TEST_F(PictureCacheTest, SettlesOnceTheLastLoadEndsAlsoWhenItFails)
{
    ThumbnailCache cache;
    QSignalSpy settled(&cache, &ThumbnailCache::settled);
    const QString picture = writePng(QSize(40, 40));
    const QString junk = blobs.write(QByteArray("not a picture"), QStringLiteral("png"));
    EXPECT_FALSE(cache.image(picture, blobs, 520, {}).has_value());
    // Both asks start loads; the second one cannot decode.
    EXPECT_FALSE(cache.image(junk, blobs, 520, {}).has_value());
    EXPECT_TRUE(cache.isLoading());
    cache.waitForLoads();
    QCoreApplication::processEvents();
    EXPECT_FALSE(cache.isLoading());
    // One settled signal for both loads, sent once the last ends, even though it failed.
    EXPECT_EQ(settled.count(), 1);
}

TEST_F(PictureCacheTest, FileIconsComeFromTheNameAloneAndAppIconsAreAskedOnce)
{
    IconCache icons(&sourceApps);
    // Only the extension counts, regardless of case or folder.
    EXPECT_EQ(icons.fileIcon(QStringLiteral("/x/Report.PDF")), icons.fileIcon(QStringLiteral("/y/other.pdf")));
    EXPECT_EQ(icons.fileIcon(QStringLiteral("/x/Report.PDF")), QStringLiteral("file.pdf"));
    // A dot in a folder name is not taken as an extension.
    EXPECT_EQ(IconCache::extension(QStringLiteral("/x.d/Makefile")), QString());
    // The file need not exist; a name without an extension gives the plain "file" icon.
    EXPECT_EQ(icons.fileIcon(QStringLiteral("/does/not/exist/Makefile")), QStringLiteral("file"));
    EXPECT_EQ(icons.fileIcon(QStringLiteral("/a/song.mp3")), QStringLiteral("file.audio"));

    EXPECT_FALSE(icons.appIcon(std::nullopt).has_value());
    // The first answer, none, is remembered, so the icon set below is not seen.
    EXPECT_FALSE(icons.appIcon(QStringLiteral("org.example.Later")).has_value());
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::blue);
    sourceApps.setIcon(QStringLiteral("org.example.Later"), QIcon(pixmap));
    // Installed meanwhile, still none until the next start.
    EXPECT_FALSE(icons.appIcon(QStringLiteral("org.example.Later")).has_value());
    sourceApps.setIcon(QStringLiteral("org.example.Known"), QIcon(pixmap));
    // Set before its first ask, so this app is found.
    EXPECT_TRUE(icons.appIcon(QStringLiteral("org.example.Known")).has_value());

    // For painting: a placeholder while the lookup is due, then the answer, also "none".
    const QString without = QStringLiteral("org.example.Without");
    QSignalSpy ready(&icons, &IconCache::appIconReady);
    ASSERT_TRUE(icons.appIconSoon(without).has_value());
    // The placeholder is a present but null icon, which differs from a "none" answer.
    EXPECT_TRUE(icons.appIconSoon(without)->isNull());
    ASSERT_TRUE(ready.wait(2000));
    EXPECT_EQ(ready.takeFirst().at(0).toString(), without);
    // Once the lookup has answered, an app without an icon gives nullopt.
    EXPECT_FALSE(icons.appIconSoon(without).has_value());
}

} // namespace
} // namespace ferrow::test
