/*
 * Tests SyncStateRepository: the stored pull time and its cursors, detaching from an account, and
 * reads of a broken table. The fixture's database is shared with the item and folder repositories,
 * so the tests prepare rows through them and break the syncState table with raw SQL.
 */
#include "ItemRepositoryFixture.h"

#include "store/SyncStateRepository.h"

using namespace ferrow;
using ferrow::test::ItemRepositoryFixture;

namespace {

class SyncStateRepositoryTest : public ItemRepositoryFixture {
protected:
    SyncStateRepository syncState = database.syncState();
};

TEST_F(SyncStateRepositoryTest, MarksStartEmptyAndAMissingCursorKeepsTheStoredOne)
{
    EXPECT_EQ(syncState.lastPulledAt(), std::nullopt);
    EXPECT_EQ(syncState.lastPulledCursor(), std::nullopt);
    EXPECT_EQ(syncState.lastFolderCursor(), std::nullopt);

    syncState.setLastPulledAt(capturedAt, u"2024-03-05T07:08:09.500123+00:00"_qs);
    syncState.setLastFolderCursor(u"folder-cursor"_qs);
    const Timestamp earlier = capturedAt - std::chrono::hours(1);
    // A time with no cursor replaces the stored time, even an earlier one, and keeps the stored
    // cursor.
    syncState.setLastPulledAt(earlier, std::nullopt);

    EXPECT_EQ(syncState.lastPulledAt(), earlier);
    EXPECT_EQ(syncState.lastPulledCursor(), u"2024-03-05T07:08:09.500123+00:00"_qs);
    EXPECT_EQ(syncState.lastFolderCursor(), u"folder-cursor"_qs);
    // Storing a pull time also fills lastSyncedAt.
    EXPECT_GT(scalar(u"SELECT count(*) FROM syncState WHERE lastSyncedAt IS NOT NULL"_qs), 0);
}

TEST_F(SyncStateRepositoryTest, DetachingMarksLiveTextAndPinboardsForUploadOnly)
{
    const ClipboardItem text = capture(u"text"_qs);
    const ClipboardItem rich = capture(u"rich"_qs, ContentType::RichText);
    const ClipboardItem image = capture(u"png"_qs, ContentType::Image);
    const ClipboardItem tombstone = capture(u"gone"_qs);
    items.remove(tombstone.id);
    const Folder board = folders.create(u"Board"_qs);
    // The tombstone and the pinboard are marked clean first, so any dirty flag afterwards comes
    // from detaching.
    items.markClean({{tombstone.id, stored(tombstone.id).updatedAt}});
    folders.markClean({{board.id, board.updatedAt}});
    syncState.setLastPulledAt(capturedAt, u"cursor"_qs);
    syncState.setLastFolderCursor(u"cursor"_qs);

    // Detaching marks live text and rich-text clips and pinboards dirty without touching
    // updatedAt, leaves images and tombstones clean, and clears the pull time and both cursors.
    syncState.detachFromAccount();

    EXPECT_TRUE(stored(text.id).dirty && stored(rich.id).dirty);
    EXPECT_EQ(stored(text.id).updatedAt, text.updatedAt);
    EXPECT_FALSE(stored(image.id).dirty);
    EXPECT_FALSE(stored(tombstone.id).dirty);
    EXPECT_EQ(folders.dirtyFolders().size(), 1);
    EXPECT_EQ(folders.dirtyFolders().first().updatedAt, board.updatedAt);
    EXPECT_EQ(syncState.lastPulledAt(), std::nullopt);
    EXPECT_EQ(syncState.lastPulledCursor(), std::nullopt);
    EXPECT_EQ(syncState.lastFolderCursor(), std::nullopt);
}

TEST_F(SyncStateRepositoryTest, ReadersReportAnUnreadableStateAsNothing)
{
    syncState.setLastFolderCursor(u"cursor"_qs);
    // With the table renamed every read fails, and a read then reports nothing rather than
    // throwing.
    execute(u"UPDATE syncState SET lastPulledAt = 'not a date'; ALTER TABLE syncState RENAME TO broken"_qs);
    EXPECT_EQ(syncState.lastFolderCursor(), std::nullopt);

    execute(u"ALTER TABLE broken RENAME TO syncState"_qs);
    EXPECT_EQ(syncState.lastFolderCursor(), u"cursor"_qs);
    // An unparsable stored date reads as nothing while the cursor in the same row still reads.
    EXPECT_EQ(syncState.lastPulledAt(), std::nullopt);
}

} // namespace
