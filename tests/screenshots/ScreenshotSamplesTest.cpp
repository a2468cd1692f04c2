/*
 * Tests PanelSnapshot::seed, which fills a database and a blob folder with a fixed sample history:
 * two folders and twelve clips of set kinds, ages, pins and folders, one of them a PNG picture
 * kept in the blob store. It also covers seeding when the picture source yields nothing, and
 * checks that the sample picture is drawn with y measured from the bottom.
 */
#include "screenshots/ScreenshotSamples.h"

#include "store/AppDatabase.h"
#include "store/BlobStore.h"
#include "store/ClipClassifier.h"
#include "store/FolderRepository.h"
#include "store/ItemRepository.h"
#include "support/TempDir.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace ferrow;

namespace {

class ScreenshotSamplesTest : public ::testing::Test {
protected:
    // An in-memory database, so nothing persists beyond the test.
    AppDatabase database = AppDatabase::inMemory();
    test::TempDir dir;
    // Built from dir, which is declared before it and so exists when the blob folder path is made.
    BlobStore blobs{dir.filePath(QStringLiteral("Blobs"))};
};

} // namespace

TEST_F(ScreenshotSamplesTest, SeedsTheFixedHistoryNewestFirst)
{
    PanelSnapshot::seed(database, blobs);

    // The folders come back as Snippets, then Work.
    const QList<Folder> folders = database.folders().all();
    ASSERT_EQ(folders.size(), 2);
    EXPECT_EQ(folders[0].name, "Snippets");
    EXPECT_EQ(folders[1].name, "Work");
    const QString snippets = folders[0].id;
    const QString work = folders[1].id;

    // Newest first: row 12 of the sample table at index 0, row 1 at index 11.
    const QList<ClipboardItem> clips = database.items().recent(100);
    ASSERT_EQ(clips.size(), 12);
    struct Expected {
        ClipKind kind;
        qint64 age;
        bool pinned;
        std::optional<QString> folder;
    };
    // Row r of the table is clips[11 - r]; ages are in seconds, oldest first.
    const Expected table[] = {
        {ClipKind::Files, 174000, false, work},    {ClipKind::Text, 90000, true, {}},
        {ClipKind::Email, 36000, false, snippets}, {ClipKind::Number, 14400, false, {}},
        {ClipKind::Code, 9000, false, {}},         {ClipKind::Color, 5700, false, {}},
        {ClipKind::Image, 3600, false, {}},        {ClipKind::Text, 1920, false, {}},
        {ClipKind::Link, 1080, false, work},       {ClipKind::Color, 540, false, {}},
        {ClipKind::Code, 240, false, {}},          {ClipKind::Link, 60, true, snippets},
    };
    const Timestamp newest = clips[0].createdAt;
    for (int row = 0; row < 12; ++row) {
        SCOPED_TRACE(row + 1);
        const ClipboardItem &clip = clips[11 - row];
        EXPECT_EQ(ClipClassifier::kind(clip), table[row].kind);
        EXPECT_EQ(clip.pinned, table[row].pinned);
        EXPECT_EQ(clip.folderID, table[row].folder);
        // Ages are measured from the newest clip, whose own age is 60, so row 1 at 174000 sits
        // 173940 seconds before it.
        EXPECT_EQ(newest - clip.createdAt, std::chrono::seconds(table[row].age - 60)) << "ages from one moment";
        // Every sample is unchanged since it was created and is marked dirty.
        EXPECT_EQ(clip.updatedAt, clip.createdAt);
        EXPECT_TRUE(clip.dirty);
    }

    // clips[11] is row 1, the files clip: no text, three paths and a byte size of 184320.
    const ClipboardItem &files = clips[11];
    EXPECT_FALSE(files.text);
    EXPECT_EQ(files.filePaths->size(), 3);
    EXPECT_EQ(files.byteSize, 184320);
    // clips[5] is row 7, the image, whose blob decodes as a 960 by 600 PNG with alpha.
    const ClipboardItem &picture = clips[5];
    ASSERT_TRUE(picture.blobPath);
    EXPECT_EQ(picture.byteSize, 184320);
    const QImage stored = QImage::fromData(blobs.read(*picture.blobPath), "PNG");
    EXPECT_EQ(stored.size(), QSize(960, 600));
    EXPECT_TRUE(stored.hasAlphaChannel());
    // For the newest clip, a link, byteSize is the UTF-8 length of its text.
    EXPECT_EQ(clips[0].byteSize, clips[0].text->toUtf8().size());
}

TEST_F(ScreenshotSamplesTest, WithoutAPictureTheOtherElevenAreStored)
{
    // The picture source returns no bytes, so the image clip is left out and the other eleven are
    // stored.
    PanelSnapshot::seed(database, blobs, [] { return std::optional<QByteArray>(); });
    const QList<ClipboardItem> clips = database.items().recent(100);
    EXPECT_EQ(clips.size(), 11);
    for (const ClipboardItem &clip : clips)
        EXPECT_NE(clip.contentType, ContentType::Image);
}

TEST(ScreenshotSampleImageTest, IsDrawnFromTheBottomLeftCorner)
{
    // Pixel rows count from the top, so a height measured from the bottom is turned into a row
    // with 600 - 1 - height.
    const std::optional<QByteArray> png = PanelSnapshot::sampleImage();
    ASSERT_TRUE(png);
    const QImage image = QImage::fromData(*png, "PNG");
    ASSERT_EQ(image.size(), QSize(960, 600));
    // The card spans y 140..460 from the bottom: near-white at 200 from the bottom, the
    // gradient at 60 from the bottom. A top-left origin would swap these.
    EXPECT_GT(qGray(image.pixel(500, 600 - 1 - 160)), 220);
    EXPECT_LT(qGray(image.pixel(500, 600 - 1 - 60)), 200);
    // The circle (colour B) sits left in the card, centred 300 from the bottom.
    const QColor circle = image.pixelColor(225, 600 - 1 - 300);
    // Blue above red marks the circle's colour at its centre.
    EXPECT_GT(circle.blue(), circle.red());
}
