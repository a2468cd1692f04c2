/*
 * Checks PasteService, which writes a stored clip to a pasteboard in the formats its content type
 * allows, reading RTF or image bytes from a BlobStore, and posts a paste keystroke through
 * synthetic input. Fakes record the written content, the pasteboard's change count and the
 * keystrokes posted, so each case compares the formats in write order and the text.
 */
#include "support/TestImages.h"

#include "app/PasteService.h"

#include "platform/FakePasteboard.h"
#include "platform/FakeSyntheticInput.h"
#include "store/ClipboardItem.h"
#include "support/TempDir.h"

#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

using namespace ferrow;

namespace {

// Builds a clip with a fixed id; only the fields the cases vary are parameters.
ClipboardItem clip(ContentType type, std::optional<QString> text, std::optional<QString> blob = std::nullopt,
                   std::optional<QStringList> files = std::nullopt)
{
    ClipboardItem item;
    item.id = QStringLiteral("00000000-0000-0000-0000-000000000001");
    item.contentType = type;
    item.text = std::move(text);
    item.blobPath = std::move(blob);
    item.filePaths = std::move(files);
    return item;
}

} // namespace

TEST(PasteService, WritesEachClipInItsFormsWithOneChange)
{
    test::TempDir dir;
    BlobStore blobs(dir.filePath("Blobs"));
    // Real blob files in a temporary directory; the `missing` name is never written, so reading it
    // fails as a deleted file would.
    const QString rtfBlob = blobs.write(QByteArray("{\\rtf1 Bold}"), QStringLiteral("rtf"));
    const QString pngBlob = blobs.write(test::pngOf(Qt::red), QStringLiteral("png"));
    const QString missing = QStringLiteral("0F6A9D2E-5B7C-4E1A-9C3D-2B8F7A6E5D4C.rtf");
    struct Row {
        const char *name;
        ClipboardItem item;
        bool plain;
        QStringList formats; // in the order written
        QString text;
    };
    // Plain text drops the RTF but never an image; a missing blob drops RTF and keeps the text,
    // but for an image it leaves no formats at all; a file list without paths falls back to its
    // text.
    const Row rows[] = {
        {"text", clip(ContentType::Text, QStringLiteral("hi")), false, {"text/plain"}, "hi"},
        {"text without text writes an empty string", clip(ContentType::Text, std::nullopt), false, {"text/plain"}, ""},
        {"rich text: RTF first, then the text", clip(ContentType::RichText, QStringLiteral("Bold"), rtfBlob), false,
         {"text/rtf", "text/plain"}, "Bold"},
        {"rich text as plain text", clip(ContentType::RichText, QStringLiteral("Bold"), rtfBlob), true, {"text/plain"},
         "Bold"},
        {"rich text whose file is gone", clip(ContentType::RichText, QStringLiteral("Bold"), missing), false,
         {"text/plain"}, "Bold"},
        {"image even when plain text is asked", clip(ContentType::Image, std::nullopt, pngBlob), true,
         {"application/x-qt-image"}, ""},
        {"image whose file is gone leaves the clipboard empty", clip(ContentType::Image, std::nullopt, missing), false,
         {}, ""},
        {"file list as file URLs", clip(ContentType::FileList, QStringLiteral("/a b\n/c"), std::nullopt,
                                        QStringList{"/a b", "/c"}),
         true, {"text/uri-list", "x-special/gnome-copied-files"}, "file:///a b\nfile:///c\n"}, // Qt's text of URLs
        {"file list without paths as its text", clip(ContentType::FileList, QStringLiteral("/a"), std::nullopt,
                                                     QStringList{}),
         false, {"text/plain"}, "/a"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FakePasteboard pasteboard;
        FakeSyntheticInput input;
        // Seeding a foreign copy gives a known starting count and shows the write replaces the old
        // content instead of adding to it.
        pasteboard.simulateForeignCopy({{"text/plain", "old"}});
        const qint64 before = pasteboard.changeCount();
        PasteService(blobs, pasteboard, input).writeToPasteboard(row.item, row.plain);
        // One write is one change even when several formats are written, so a watcher of the count
        // sees a single clipboard update.
        EXPECT_EQ(pasteboard.changeCount(), before + 1);
        const QMimeData *written = pasteboard.writtenContent();
        ASSERT_NE(written, nullptr);
        EXPECT_EQ(written->formats(), row.formats);
        EXPECT_EQ(written->text(), row.text);
    }
}

TEST(PasteService, WritesFileUrlsInOrder)
{
    test::TempDir dir;
    FakePasteboard pasteboard;
    FakeSyntheticInput input;
    // A file list needs no blob, so any BlobStore root will do here.
    PasteService(BlobStore(dir.path()), pasteboard, input)
        .writeToPasteboard(clip(ContentType::FileList, std::nullopt, std::nullopt, QStringList{"/tmp/x y", "/z"}), false);
    EXPECT_EQ(pasteboard.writtenContent()->urls(),
              (QList<QUrl>{QUrl::fromLocalFile("/tmp/x y"), QUrl::fromLocalFile("/z")}));
    // This format puts the operation first, then percent-encoded URLs joined by newlines with no
    // trailing newline, unlike the uri-list text in the table above, which ends with one.
    EXPECT_EQ(pasteboard.writtenContent()->data("x-special/gnome-copied-files"),
              "copy\nfile:///tmp/x%20y\nfile:///z");
}

TEST(PasteService, PostsTheKeystrokeOnlyWhenInputIsAvailable)
{
    test::TempDir dir;
    FakePasteboard pasteboard;
    FakeSyntheticInput input;
    // Input starts granted: the first call posts one keystroke, and after setGranted(false) the
    // second posts none, so the count stays at 1.
    const PasteService paste(BlobStore(dir.path()), pasteboard, input);
    paste.sendPasteKeystroke();
    EXPECT_EQ(input.pasteCount(), 1);
    input.setGranted(false);
    paste.sendPasteKeystroke();
    EXPECT_EQ(input.pasteCount(), 1);
}
