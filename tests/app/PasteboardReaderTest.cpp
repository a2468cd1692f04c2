/*
 * Checks PasteboardReader::read, which picks one payload from the pasteboard's representations,
 * trying a file list, then rich text, then plain text, then an image, and returns nothing when
 * none is readable. Beyond the choice of kind, the tests check how each kind sets its text, byte
 * size, content hash and blob bytes with their extension, and the bounds at which the read gives
 * up on huge text or images.
 */
#include "support/TestImages.h"

#include "app/PasteboardReader.h"

#include "platform/FakePasteboard.h"
#include "store/ContentHasher.h"

#include <gtest/gtest.h>

using namespace ferrow;
using Rep = FakePasteboard::Representation;

TEST(PasteboardReader, ReadsTheFirstKindPresentInOrder)
{
    const QByteArray rtf = "{\\rtf1\\ansi {\\fonttbl\\f0 Helvetica;}\\f0 Rich words}";
    const QByteArray png = test::pngOf(Qt::red);
    // An empty `type` means read must return no payload at all.
    struct Row {
        const char *name;
        QList<Rep> content;
        std::optional<ContentType> type; // nothing: no payload
        std::optional<QString> text = std::nullopt;
    };
    // A blank chosen kind ends the read instead of falling through, as blank rich text and blank
    // plain text show; unparsable RTF and web-only URI lists do fall through. In a URI list,
    // comment lines and CRLF endings are skipped, and percent-encoding is decoded into the path as
    // it stands.
    const Row rows[] = {
        {"files before text", {{"text/uri-list", "file:///tmp/a%20b.txt\r\n# comment\r\nfile:///etc/hosts\r\n"},
                               {"text/plain", "x"}},
         ContentType::FileList, QStringLiteral("/tmp/a b.txt\n/etc/hosts")},
        {"gnome file form", {{"x-special/gnome-copied-files", "copy\nfile:///home/u/x.png"}}, ContentType::FileList,
         QStringLiteral("/home/u/x.png")},
        {"odd path stays a path", {{"text/uri-list", "file:///tmp/%24%28rm%20-rf%29%0A.txt"}}, ContentType::FileList,
         QStringLiteral("/tmp/$(rm -rf)\n.txt")},
        {"web links are no file list", {{"text/uri-list", "https://example.org/"}, {"text/plain", "https://example.org/"}},
         ContentType::Text, QStringLiteral("https://example.org/")},
        {"rich text before plain text", {{"text/rtf", rtf}, {"text/plain", "other"}}, ContentType::RichText,
         QStringLiteral("Rich words")},
        {"blank rich text ends the read", {{"text/rtf", "{\\rtf1 \\par  }"}, {"text/plain", "visible"}}, std::nullopt},
        {"unparsable rich text falls to plain", {{"text/rtf", "not rtf"}, {"text/plain", "plain"}}, ContentType::Text,
         QStringLiteral("plain")},
        {"utf-8 text", {{"text/plain;charset=utf-8", "gr\xc3\xbc\xc3\x9f"}}, ContentType::Text,
         QStringLiteral("grüß")},
        {"text before image", {{"image/png", png}, {"text/plain", "caption"}}, ContentType::Text,
         QStringLiteral("caption")},
        {"blank text does not fall to the image", {{"text/plain", " \n\t"}, {"image/png", png}}, std::nullopt},
        {"image alone", {{"image/png", png}}, ContentType::Image, std::nullopt},
        {"image that does not decode", {{"image/png", "garbage"}}, std::nullopt},
        {"nothing readable", {{"application/x-custom", "?"}}, std::nullopt},
        {"empty clipboard", {}, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FakePasteboard pasteboard;
        pasteboard.simulateForeignCopy(row.content);
        const auto payload = PasteboardReader::read(pasteboard);
        // ASSERT ends the whole test on a mismatch, which also keeps the dereference below safe
        // from an empty `type`.
        ASSERT_EQ(payload.has_value(), row.type.has_value());
        if (!payload)
            continue;
        EXPECT_EQ(payload->contentType, *row.type);
        EXPECT_EQ(payload->text, row.text);
        // Blob bytes and their extension come as a pair: both set or both unset on every payload.
        EXPECT_EQ(payload->blobData.has_value(), payload->blobFileExtension.has_value());
    }
}

TEST(PasteboardReader, SizesAndHashesEachKindItsOwnWay)
{
    FakePasteboard pasteboard;
    // byteSize 5 is the length of "/a\n/b", the two paths joined by one newline.
    pasteboard.simulateForeignCopy({{"text/uri-list", "file:///a\nfile:///b"}});
    auto files = PasteboardReader::read(pasteboard);
    ASSERT_TRUE(files);
    EXPECT_EQ(files->filePaths, (QStringList{"/a", "/b"}));
    EXPECT_EQ(files->byteSize, 5);
    EXPECT_EQ(files->contentHash, ContentHasher::hash(QStringView(u"files:/a\n/b")))
        << "a file list never shares a hash with text spelling the same paths";

    // The RTF escape \'e9 decodes to é, so the text is "café"; the hash is taken from that text
    // while the size counts the 15 raw RTF bytes.
    const QByteArray rtf = "{\\rtf1 caf\\'e9}";
    pasteboard.simulateForeignCopy({{"text/rtf", rtf}});
    auto rich = PasteboardReader::read(pasteboard);
    ASSERT_TRUE(rich);
    EXPECT_EQ(rich->blobData, rtf) << "the RTF is kept exactly as read";
    EXPECT_EQ(rich->blobFileExtension, "rtf");
    EXPECT_EQ(rich->byteSize, rtf.size());
    EXPECT_EQ(rich->contentHash, ContentHasher::hash(QStringView(u"café"))) << "rich and plain copies match";

    // A BMP on the clipboard is stored as PNG; its size is the PNG's.
    QImage image(5, 3, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    pasteboard.simulateForeignCopy({{"image/bmp", bmp}});
    auto picture = PasteboardReader::read(pasteboard);
    ASSERT_TRUE(picture);
    // The blob starts with the PNG signature, and its size and hash are of those converted bytes,
    // not of the BMP.
    EXPECT_TRUE(picture->blobData->startsWith("\x89PNG"));
    EXPECT_EQ(picture->byteSize, picture->blobData->size());
    EXPECT_EQ(picture->contentHash, ContentHasher::hash(QByteArrayView(*picture->blobData)));
}

TEST(PasteboardReader, SkipsTextAboveTheBound)
{
    FakePasteboard pasteboard;
    // One byte past kMaxTextBytes, the smallest text that must be refused.
    const QByteArray huge(PasteboardReader::kMaxTextBytes + 1, 'x');
    pasteboard.simulateForeignCopy({{"text/plain", huge}});
    EXPECT_FALSE(PasteboardReader::read(pasteboard).has_value());
    // A huge RTF ends the read even with short plain text beside it, as a blank RTF does.
    pasteboard.simulateForeignCopy({{"text/rtf", "{\\rtf1 " + huge + "}"}, {"text/plain", "short"}});
    EXPECT_FALSE(PasteboardReader::read(pasteboard).has_value()) << "huge rich text ends the read too";
    // The bound is inclusive: exactly kMaxTextBytes is read.
    pasteboard.simulateForeignCopy({{"text/plain", huge.left(PasteboardReader::kMaxTextBytes)}});
    EXPECT_TRUE(PasteboardReader::read(pasteboard).has_value()) << "exactly the bound is accepted";
}

TEST(PasteboardReader, SkipsAnImageTooLargeToDecode)
{
    // 40 megapixels of one colour: a small PNG, but 160 MB once decoded.
    QImage image(8000, 5000, QImage::Format_Mono);
    image.fill(0);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    FakePasteboard pasteboard;
    pasteboard.simulateForeignCopy({{"image/png", png}});
    EXPECT_FALSE(PasteboardReader::read(pasteboard).has_value());
}
