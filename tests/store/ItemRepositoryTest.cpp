#include "ItemRepositoryFixture.h"

#include "db/DatabaseError.h"
#include "store/BlobStore.h"
#include "support/FullTextIndexCheck.h"
#include "support/ObservationRecorder.h"
#include "support/TempDir.h"

#include <QFile>

#include <thread>

using namespace ferrow;
using ferrow::test::ItemRepositoryFixture;

namespace {

class ItemRepositoryTest : public ItemRepositoryFixture {};

TEST_F(ItemRepositoryTest, SequencesStartAtOneAndNeverRepeatATombstone)
{
    EXPECT_EQ(capture(u"first"_qs).sequence, 1);
    capture(u"second"_qs);
    items.clearAll(false);

    const ClipboardItem again = capture(u"first"_qs);
    EXPECT_EQ(again.sequence, 3);
    EXPECT_EQ(scalar(u"SELECT count(*) FROM item"_qs), 3) << "a tombstoned text is captured as a new row";
}

// The next sequence is read inside the capture's write transaction, so captures from
// two threads (main thread and sync engine) never share one.
TEST(ItemRepositoryThreads, ConcurrentCapturesGetDistinctSequences)
{
    test::TempDir folder;
    const ItemRepository items = AppDatabase::onDisk(folder.path()).items();
    const auto captureMany = [&](const QString &prefix) {
        for (int i = 0; i < 50; ++i)
            items.capture(ItemRepositoryFixture::clip(prefix + QString::number(i)));
    };
    std::thread other(captureMany, u"other "_qs);
    captureMany(u"main "_qs);
    other.join();

    QSet<qint64> sequences;
    for (const ClipboardItem &item : items.recent(200))
        sequences.insert(item.sequence);
    EXPECT_EQ(sequences.size(), 100);
    EXPECT_EQ(*std::max_element(sequences.begin(), sequences.end()), 100);
}

TEST_F(ItemRepositoryTest, CapturingHeldContentMovesTheClipToTheTopKeepingPinAndPinboard)
{
    const Folder board = folders.create(u"Work"_qs);
    const ClipboardItem original = capture(u"hello"_qs);
    capture(u"other"_qs);
    items.setPinned(true, original.id);
    items.move(original.id, board.id);

    ClipboardItem copy = clip(u"hello"_qs);
    copy.createdAt = copy.updatedAt = capturedAt + std::chrono::hours(1);
    copy.sourceAppBundleID = u"org.example.editor"_qs;
    const ClipboardItem bumped = items.capture(copy);

    EXPECT_EQ(bumped.id, original.id);
    EXPECT_EQ(bumped, stored(original.id));
    EXPECT_EQ(bumped.sequence, 3);
    EXPECT_EQ(bumped.createdAt, copy.createdAt);
    EXPECT_EQ(bumped.sourceAppBundleID, copy.sourceAppBundleID);
    EXPECT_EQ(bumped.sourceAppName, std::nullopt);
    EXPECT_TRUE(bumped.pinned);
    EXPECT_EQ(bumped.folderID, board.id);
    EXPECT_TRUE(bumped.dirty);
    EXPECT_EQ(items.count(), 2);
    EXPECT_EQ(items.recent(1).first().id, original.id);
}

// Issue 2: text and rich text are one content; images and file lists only ever match
// their own type, so the text "files:/x" is not the file list of /x (same hash by construction).
TEST_F(ItemRepositoryTest, CaptureMatchesOnlyCompatibleContentTypes)
{
    struct Row {
        const char *name;
        ContentType held;
        ContentType copied;
        bool bumps;
    };
    const Row rows[] = {
        {"rich text onto text", ContentType::Text, ContentType::RichText, true},
        {"text onto rich text", ContentType::RichText, ContentType::Text, true},
        {"file list onto file list", ContentType::FileList, ContentType::FileList, true},
        {"text onto file list", ContentType::FileList, ContentType::Text, false},
        {"file list onto text", ContentType::Text, ContentType::FileList, false},
        {"image onto text", ContentType::Text, ContentType::Image, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        items.clearAll(false);
        const auto sameHash = [](ClipboardItem item) {
            item.contentHash = ContentHasher::hash(u"files:/x"_qs);
            return item;
        };
        const ClipboardItem held = items.capture(sameHash(clip(u"/x"_qs, row.held)));
        const ClipboardItem result = items.capture(sameHash(clip(u"files:/x"_qs, row.copied)));

        EXPECT_EQ(result.id == held.id, row.bumps);
        EXPECT_EQ(items.count(), row.bumps ? 1 : 2);
        if (row.bumps) {
            EXPECT_EQ(result.contentType, held.contentType) << "the stored row keeps its own content";
            EXPECT_EQ(result.text, held.text);
            EXPECT_EQ(result.blobPath, held.blobPath);
            EXPECT_EQ(result.filePaths, held.filePaths);
        }
    }
}

TEST_F(ItemRepositoryTest, FullTextPatternQuotesEveryWordAndPrefixesTheLast)
{
    const std::pair<const char *, const char *> rows[] = {
        {"hello wor", R"("hello" "wor"*)"},
        {"e-mail", R"("e" "mail"*)"},
        {"  café  ", R"("café"*)"},
        {R"(he"llo OR x*)", R"("he" "llo" "OR" "x"*)"},
        {"NEAR(a b) text:x", R"("NEAR" "a" "b" "text" "x"*)"},
        {"日本語 テキスト", R"("日本語" "テキスト"*)"},
        {"naïve", R"("naïve"*)"},
        {"e\u0301t\u00e9", "\"e\u0301t\u00e9\"*"},
        {"#!? ...", ""},
        {"", ""},
    };
    for (const auto &[text, pattern] : rows)
        EXPECT_EQ(ItemRepository::ftsPattern(QString::fromUtf8(text)), QString::fromUtf8(pattern)) << text;
}

// Only the last word is a prefix, so "hello wor" finds "hello world" and "wor hello" or
// "hel wor" do not (issue 2); search text is never FTS5 syntax.
TEST_F(ItemRepositoryTest, SearchMatchesWordsAndALastPrefixIgnoringCaseAndAccents)
{
    const ClipboardItem hello = capture(u"hello world"_qs);
    const ClipboardItem cafe = capture(u"CAFE CREME"_qs);
    capture(u"unrelated"_qs);

    const std::pair<const char *, QStringList> rows[] = {
        {"hello wor", {hello.id}},
        {"wor", {hello.id}},
        {"wor hello", {}},
        {"hel wor", {}},
        {"café", {cafe.id}},
        {"crème ca", {cafe.id}},
        {"\"", ids(items.recent(200))},
        {"  \t\n", ids(items.recent(200))},
        {"hello\" OR \"", {}},
        {"AND OR NOT (", {}},
        {"text:hello", {}},
        {"hello: wor", {hello.id}},
        {"*", ids(items.recent(200))},
    };
    for (const auto &[query, expected] : rows)
        EXPECT_EQ(ids(items.search(QString::fromUtf8(query), 200)), expected) << query;

    items.remove(hello.id);
    EXPECT_TRUE(items.search(u"hello"_qs, 200).isEmpty());
}

// Search walks the index in rowid order; bumps, merges and pulls must keep that order
// equal to the display order.
TEST_F(ItemRepositoryTest, SearchListsNewestFirstAfterBumpsMergesAndPulls)
{
    const auto pull = [&](const QString &text, const QString &id) {
        ClipboardItem pulled = clip(text);
        pulled.id = id;
        pulled.updatedAt = capturedAt + std::chrono::hours(2);
        EXPECT_TRUE(items.applyFromServer(pulled));
        return pulled;
    };
    const ClipboardItem a = capture(u"word a"_qs);
    const ClipboardItem b = capture(u"word b"_qs);
    const ClipboardItem c = capture(u"word c"_qs);
    capture(u"word a"_qs);
    const ClipboardItem d = pull(u"word d"_qs, u"00000000-0000-4000-8000-000000000001"_qs);
    const ClipboardItem f = capture(u"word f"_qs);
    pull(u"word d"_qs, u"ffffffff-0000-4000-8000-000000000001"_qs);
    EXPECT_EQ(items.collapseDuplicates(std::nullopt), 1);

    const QStringList expected{d.id, f.id, a.id, c.id, b.id};
    EXPECT_EQ(ids(items.recent(10)), expected);
    EXPECT_EQ(ids(items.search(u"word"_qs, 10)), expected);
    EXPECT_EQ(ids(items.search(u"wor"_qs, 3)), expected.mid(0, 3)) << "the limit keeps the newest";
}

// A merge hands the survivor the newest row's place; the tombstone left behind, revived
// later by a pull, must not keep a newer sequence at the survivor's old rowid, where
// search stops reading long before it.
TEST_F(ItemRepositoryTest, SearchFindsAClipRevivedAfterAMerge)
{
    ClipboardItem old = clip(u"word twin"_qs);
    old.id = u"00000000-0000-4000-8000-000000000001"_qs;
    items.capture(old);
    for (int i = 0; i < 1500; ++i)
        capture(u"word %1"_qs.arg(i));
    ClipboardItem twin = clip(u"word twin"_qs);
    twin.id = u"ffffffff-0000-4000-8000-000000000001"_qs;
    twin.updatedAt = capturedAt + std::chrono::hours(1);
    ASSERT_TRUE(items.applyFromServer(twin));
    ASSERT_EQ(items.collapseDuplicates(std::nullopt), 1);

    ClipboardItem revived = stored(twin.id);
    revived.deletedAt.reset();
    revived.text = u"word revived"_qs;
    revived.updatedAt = Timestamp::now() + std::chrono::hours(1);
    ASSERT_TRUE(items.applyFromServer(revived));

    for (const qint64 limit : {2, 200, -1})
        EXPECT_TRUE(ids(items.search(u"word"_qs, limit)) == ids(items.recent(limit))) << "limit " << limit;
    EXPECT_EQ(ids(items.search(u"revived"_qs, 200)), QStringList{twin.id});
    EXPECT_EQ(scalar(u"SELECT count(DISTINCT sequence) = count(*) FROM item"_qs), 1) << "no two rows share a place";
}

// A bump leaves a row among the newest inPlaceBumpWindow rowids in place (its index entry
// stays where it was) and writes an older one again as the newest row. Search must list
// both by sequence, including a clip bumped in place exactly at the window's edge, which
// it only finds by reading the full window below its last kept match.
TEST_F(ItemRepositoryTest, SearchListsBumpedClipsBySequenceWhereverTheirRowsAre)
{
    constexpr qint64 window = ItemRepository::inPlaceBumpWindow;
    const auto rowid = [&](const ClipboardItem &item) {
        return scalar(u"SELECT rowid FROM item WHERE id = '%1'"_qs.arg(item.id));
    };
    for (qint64 i = 0; i <= window; ++i)
        capture(u"word %1"_qs.arg(i));
    const ClipboardItem edge = capture(u"word 0"_qs);
    EXPECT_EQ(rowid(edge), 1) << "the edge of the window is bumped in place";
    for (int i = 0; i < 5; ++i)
        capture(u"word new %1"_qs.arg(i));
    const ClipboardItem far = capture(u"word 1"_qs);
    EXPECT_EQ(rowid(far), window + 7) << "below the window: written again as the newest row";

    for (const qint64 limit : {1, 6, 7, 8, 50}) {
        EXPECT_EQ(ids(items.search(u"word"_qs, limit)), ids(items.recent(limit))) << limit;
        EXPECT_EQ(ids(items.search(u"wo"_qs, limit)), ids(items.recent(limit))) << limit;
    }
    EXPECT_EQ(ids(items.search(u"word"_qs, 7)).last(), edge.id);
    EXPECT_EQ(items.search(u"word"_qs, -1).size(), items.count()) << "a negative limit lists every match";
    database.writer().write([](Connection &db) { test::expectIndexMatchesClips(db); });
}

TEST_F(ItemRepositoryTest, ObservedRecentListFollowsCommittedChanges)
{
    const ClipboardItem first = capture(u"first"_qs);
    test::ObservationRecorder<QList<ClipboardItem>> recorder;
    recorder.start(items.observeRecent(2), database.writer());
    ASSERT_EQ(recorder.values().size(), 1u) << "the first value arrives at once";
    EXPECT_EQ(ids(recorder.values().back()), QStringList{first.id});

    const ClipboardItem second = capture(u"second"_qs);
    capture(u"third"_qs);
    items.remove(second.id);
    ASSERT_TRUE(recorder.waitForDeliveries(2));
    recorder.settle();
    EXPECT_EQ(recorder.values().back(), items.recent(2));
}

TEST_F(ItemRepositoryTest, PinAndMoveReturnTheChangedRowOrNothing)
{
    const ClipboardItem item = capture(u"pin me"_qs);
    const Folder board = folders.create(u"Board"_qs);

    const auto pinned = items.setPinned(true, item.id);
    ASSERT_TRUE(pinned);
    EXPECT_TRUE(pinned->pinned && pinned->dirty);
    EXPECT_GT(pinned->updatedAt, item.updatedAt);
    EXPECT_EQ(items.move(item.id, board.id)->folderID, board.id);
    EXPECT_EQ(items.move(item.id, std::nullopt)->folderID, std::nullopt);

    EXPECT_EQ(items.setPinned(true, u"no-such-id"_qs), std::nullopt);
    EXPECT_EQ(items.move(u"no-such-id"_qs, board.id), std::nullopt);
    EXPECT_EQ(items.setPinned(true, item.id.toUpper()), std::nullopt) << "ids are matched exactly";

    const ClipboardItem before = stored(item.id);
    EXPECT_THROW(items.move(item.id, u"not-a-pinboard"_qs), DatabaseError);
    EXPECT_EQ(stored(item.id), before);

    folders.remove(board.id);
    EXPECT_EQ(items.move(item.id, board.id)->folderID, board.id) << "a deleted pinboard still has its row";
}

TEST_F(ItemRepositoryTest, DeleteLeavesADirtyTombstoneThatKeepsItsBlobName)
{
    const ClipboardItem image = capture(u"png"_qs, ContentType::Image);
    const ClipboardItem text = capture(u"gone soon"_qs);
    items.remove(text.id);
    items.remove(image.id);
    items.remove(u"no-such-id"_qs);

    const ClipboardItem tombstone = stored(text.id);
    EXPECT_TRUE(tombstone.isDeleted() && tombstone.dirty);
    EXPECT_EQ(tombstone.text, std::nullopt);
    EXPECT_EQ(tombstone.deletedAt, tombstone.updatedAt);
    EXPECT_EQ(stored(image.id).blobPath, image.blobPath);
    EXPECT_EQ(items.orphanedBlobPaths(), QStringList{*image.blobPath});
    EXPECT_EQ(items.count(), 0);
    EXPECT_TRUE(items.recent(10).isEmpty());
    EXPECT_TRUE(items.search(u"gone"_qs, 10).isEmpty());
}

// Issue 2: the row goes first; a delete that fails must leave the clip with its payload.
TEST_F(ItemRepositoryTest, DeleteWithBlobRemovesTheFileOnlyAfterTheRow)
{
    test::TempDir tmp;
    const BlobStore blobs(tmp.filePath(u"Blobs"_qs));
    ClipboardItem image = clip(u"png"_qs, ContentType::Image);
    image.blobPath = blobs.write("\x89PNG", u"png"_qs);
    items.capture(image);
    const QString file = blobs.root() + u'/' + *image.blobPath;

    execute(u"CREATE TRIGGER refuse BEFORE UPDATE ON item BEGIN SELECT RAISE(ABORT, 'refused'); END"_qs);
    EXPECT_THROW(items.remove(image.id, blobs), DatabaseError);
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_FALSE(stored(image.id).isDeleted());

    execute(u"DROP TRIGGER refuse"_qs);
    items.remove(image.id, blobs);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(stored(image.id).isDeleted());
}

TEST_F(ItemRepositoryTest, ClearAllKeepsPinnedClipsOnlyWhenAsked)
{
    const ClipboardItem pinned = capture(u"keep"_qs);
    items.setPinned(true, pinned.id);
    const ClipboardItem loose = capture(u"drop"_qs);
    const ClipboardItem pinnedBefore = stored(pinned.id);

    items.clearAll(true);
    EXPECT_EQ(stored(pinned.id), pinnedBefore);
    EXPECT_TRUE(stored(loose.id).isDeleted() && stored(loose.id).dirty);
    EXPECT_EQ(ids(items.pinned()), QStringList{pinned.id});

    items.clearAll(false);
    EXPECT_EQ(items.count(), 0);
}

// Clear History clears what was copied before it began: pinned clips stay, the rest become
// dirty tombstones stamped with the clear's one time and keeping their file names for the
// sweep; a clip copied or bumped after the bound stays. Issue 32: with most clips going, the
// index is emptied and refilled with what stays, not un-indexed clip by clip; with few
// going, clip by clip. Either way it matches the clips afterwards.
TEST_F(ItemRepositoryTest, ClearingUpToASequenceKeepsPinnedClipsAndWhatCameAfter)
{
    for (const bool most : {true, false}) {
        SCOPED_TRACE(most ? "most clips go" : "few clips go");
        database = AppDatabase::inMemory();
        items = database.items();
        const ClipboardItem pinned = capture(u"keep"_qs);
        items.setPinned(true, pinned.id);
        const ClipboardItem pinnedBefore = stored(pinned.id);
        const ClipboardItem image = capture(u"png"_qs, ContentType::Image);
        QList<ClipboardItem> pinnedToo;
        for (int i = 0; !most && i < 300; ++i) {
            pinnedToo << capture(u"pinned number %1"_qs.arg(i));
            items.setPinned(true, pinnedToo.last().id);
        }
        QList<ClipboardItem> texts;
        for (int i = 0; i < 4; ++i)
            texts << capture(u"text number %1"_qs.arg(i));
        const qint64 bound = items.newestSequence();
        const ClipboardItem copiedAfter = capture(u"copied after asking"_qs);
        items.capture(texts.first()); // bumped after asking: the user copied it again

        EXPECT_EQ(items.clearUpTo(true, bound), 4);
        EXPECT_EQ(stored(pinned.id), pinnedBefore);
        EXPECT_FALSE(stored(copiedAfter.id).isDeleted());
        EXPECT_FALSE(stored(texts.first().id).isDeleted());
        const ClipboardItem first = stored(image.id);
        for (const ClipboardItem &clip : QList<ClipboardItem>{image, texts[1], texts[2], texts[3]}) {
            const ClipboardItem row = stored(clip.id);
            EXPECT_TRUE(row.isDeleted() && row.dirty && !row.text) << clip.id.toStdString();
            EXPECT_EQ(row.deletedAt, first.deletedAt) << "one time for the whole clear";
            EXPECT_EQ(row.updatedAt, first.deletedAt);
        }
        EXPECT_EQ(first.blobPath, image.blobPath);
        database.writer().write([](Connection &db) { test::expectIndexMatchesClips(db); });
    }
}

// Issue 2: the index holds exactly the words of every clip's text whatever bulk edits ran;
// the triggers link index entries to clips by rowid.
TEST_F(ItemRepositoryTest, FullTextRowsStayInStepWithClipsAfterBulkEdits)
{
    const auto expectInStep = [&] {
        database.writer().write([](Connection &db) { test::expectIndexMatchesClips(db); });
        EXPECT_EQ(scalar(u"SELECT count(*) FROM item JOIN item_fts ON item_fts.rowid = item.rowid"
                         " WHERE item_fts.itemId = item.id AND item_fts.text = coalesce(item.text, '')"_qs),
                  scalar(u"SELECT count(*) FROM item"_qs));
    };
    const Folder board = folders.create(u"Board"_qs);
    for (int i = 0; i < 60; ++i) {
        const ClipboardItem item = capture(u"clip %1 text"_qs.arg(i % 45));
        if (i % 7 == 0)
            items.move(item.id, board.id);
        if (i % 11 == 0)
            items.setPinned(true, item.id);
    }
    items.remove(items.recent(1).first().id);
    items.prune(RetentionPolicy::itemCount(20));
    folders.remove(board.id);
    ClipboardItem twin = clip(u"clip 3 text"_qs);
    twin.updatedAt = capturedAt + std::chrono::hours(1);
    items.applyFromServer(twin);
    items.collapseDuplicates(std::nullopt);
    expectInStep();

    // Clearing most of the text rebuilds the index; clearing a little edits it clip by clip.
    items.clearAll(true);
    expectInStep();
    for (int i = 0; i < 30; ++i)
        items.setPinned(true, capture(u"kept words %1"_qs.arg(i)).id);
    capture(u"loose words"_qs);
    items.clearAll(true);
    expectInStep();
    EXPECT_EQ(items.search(u"kept"_qs, 100).size(), 30);
    EXPECT_TRUE(items.search(u"loose"_qs, 100).isEmpty());
    items.clearAll(false);
    expectInStep();
    EXPECT_TRUE(items.search(u"words"_qs, 100).isEmpty());
}

} // namespace
