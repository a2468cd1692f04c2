/*
 * Checks ItemRows, which writes ClipboardItem records into item columns and decodes them back.
 * Records must round-trip exactly, a damaged column must throw DecodingError, and updating a
 * missing row must throw RecordNotFound. The storedText helper reads one raw column as text, so a
 * test can check the stored encoding and not only the decoded record.
 */
#include "ItemRepositoryFixture.h"

#include "db/DecodingError.h"
#include "store/ItemRows.h"
#include "store/RecordNotFound.h"

using namespace ferrow;
using ferrow::test::ItemRepositoryFixture;

namespace {

class ItemRowsTest : public ItemRepositoryFixture {
protected:
    // The column name is spliced into the SQL because a column name cannot be bound; the id is
    // bound. Null becomes the text NULL so that absence can be compared as a string. A single step
    // assumes the row exists.
    QString storedText(const QString &column, const QString &id) const
    {
        return database.writer().read([&](Connection &db) {
            Statement statement(db, u"SELECT coalesce(%1, 'NULL') FROM item WHERE id = ?"_qs.arg(column));
            statement.bind(1, id);
            statement.step();
            return statement.text(0);
        });
    }
};

TEST_F(ItemRowsTest, EveryFieldSurvivesARoundTripInTheStoredEncodings)
{
    const Folder board = folders.create(u"Board"_qs);
    ClipboardItem files = clip(u"/a/b.txt\n/c.txt"_qs, ContentType::FileList);
    // ItemRows::insert writes the id as given; only the repository lower-cases ids.
    files.id = u"0A0A0A0A-0000-4000-8000-00000000000B"_qs; // kept as stored, not lower-cased
    files.filePaths = QStringList{u"/a/b.txt"_qs, u"/c.txt"_qs};
    files.pinned = true;
    files.folderID = board.id;
    files.sourceAppBundleID = u"org.example.files"_qs;
    files.sourceAppName = u"Files"_qs;
    files.deletedAt = capturedAt + std::chrono::milliseconds(1);
    files.dirty = true;
    files.sequence = 42;
    const ClipboardItem bare = clip(u"bare"_qs);

    // Both rows are inserted straight through ItemRows in one write, bypassing capture.
    database.writer().write([&](Connection &db) {
        ItemRows::insert(db, files);
        ItemRows::insert(db, bare);
    });

    EXPECT_EQ(stored(files.id), files);
    EXPECT_EQ(stored(bare.id), bare);
    // File paths are stored as a compact JSON array with escaped slashes.
    EXPECT_EQ(storedText(u"filePaths"_qs, files.id), uR"(["\/a\/b.txt","\/c.txt"])"_qs);
    // Times are stored as text with a space between date and time and with milliseconds.
    EXPECT_EQ(storedText(u"createdAt"_qs, files.id), u"2024-03-05 07:08:09.500"_qs);
    // Content types are stored as lower-camel names; the capitalized 'RichText' below is rejected.
    EXPECT_EQ(storedText(u"contentType"_qs, files.id), u"fileList"_qs);
    // Every optional column of the bare clip must be SQL NULL.
    for (const QString &column : {u"blobPath"_qs, u"filePaths"_qs, u"folderID"_qs, u"sourceAppBundleID"_qs,
                                 u"sourceAppName"_qs, u"deletedAt"_qs})
        EXPECT_EQ(storedText(column, bare.id), u"NULL"_qs) << column.toStdString();
}

// Damaged columns (a hand-edited file, a bad import) are errors, never a crash or a
// half-filled record.
TEST_F(ItemRowsTest, UndecodableColumnsFailTheRead)
{
    const std::pair<const char *, const char *> damages[] = {
        {"unknown content type", "UPDATE item SET contentType = 'RichText'"},
        {"file paths not an array", "UPDATE item SET filePaths = '{\"a\":1}'"},
        {"file paths not JSON", "UPDATE item SET filePaths = '[\"/a\"'"},
        {"file path not a string", "UPDATE item SET filePaths = '[1]'"},
        {"hash not text", "UPDATE item SET contentHash = x'00ff'"},
        {"date not a date", "UPDATE item SET createdAt = 'yesterday'"},
    };
    // The intact clip outlives every damaged one and must be the only row left at the end.
    const ClipboardItem intact = capture(u"intact"_qs);
    for (const auto &[name, damage] : damages) {
        SCOPED_TRACE(name);
        const ClipboardItem item = capture(QString::fromUtf8(name));
        // Only the newly captured row is damaged.
        execute(QString::fromUtf8(damage) + u" WHERE id = '%1'"_qs.arg(item.id));
        EXPECT_THROW(items.item(item.id), DecodingError);
        // One bad row fails the whole listing; it is not skipped.
        EXPECT_THROW(items.recent(10), DecodingError);
        // The damaged row is removed with raw SQL so that the next case starts from the intact row
        // alone.
        execute(u"DELETE FROM item WHERE id = '%1'"_qs.arg(item.id));
    }
    EXPECT_EQ(items.recent(10), QList<ClipboardItem>{intact});
}

TEST_F(ItemRowsTest, UpdatingAMissingRowIsRecordNotFound)
{
    const ClipboardItem item = clip(u"never stored"_qs);
    // The clip was never inserted, so the update matches no row and throws inside the write.
    EXPECT_THROW(database.writer().write([&](Connection &db) { ItemRows::update(db, item); }), RecordNotFound);
}

} // namespace
