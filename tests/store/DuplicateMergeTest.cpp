/*
 * Exercises collapseDuplicates. It merges live rows that share a content hash and a content type
 * into the row with the smallest id and turns the others into tombstones. Duplicates are created
 * through applyFromServer and read back with the fixture's stored(). The argument limits the merge
 * to a set of hashes, or covers every hash when it is nullopt. The result counts the rows
 * tombstoned: two copies give 1 and three give 2.
 */
#include "ItemRepositoryFixture.h"

using namespace ferrow;
using ferrow::test::ItemRepositoryFixture;

namespace {

// Duplicates arise from pulls (two devices copied the same text); applyFromServer
// stores each pulled clip as a live row of its own.
class DuplicateMergeTest : public ItemRepositoryFixture {
protected:
    // Gives the pulled clip a fixed-length id that starts with idPrefix, so prefixes set the id
    // order ("aa" before "bb"). It returns the row as stored, not the item that was passed in.
    ClipboardItem pull(const QString &text, const QString &idPrefix, ContentType type = ContentType::Text) const
    {
        ClipboardItem item = clip(text, type);
        item.id = idPrefix + u"000000-0000-4000-8000-000000000000";
        EXPECT_TRUE(items.applyFromServer(item));
        return stored(item.id);
    }
};

TEST_F(DuplicateMergeTest, SmallestIdSurvivesTakingPinPinboardAndNewestPlace)
{
    const Folder board = folders.create(u"Board"_qs);
    const ClipboardItem a = pull(u"same"_qs, u"aa"_qs);
    const ClipboardItem b = pull(u"same"_qs, u"bb"_qs);
    items.setPinned(true, b.id);
    items.move(b.id, board.id);
    // Both rows are marked clean first, so any dirty flag seen afterwards comes only from the
    // merge.
    items.markClean({{a.id, a.updatedAt}, {b.id, stored(b.id).updatedAt}});

    // Limiting the merge to a's hash still merges the pair; one row is tombstoned.
    EXPECT_EQ(items.collapseDuplicates(QSet<QString>{a.contentHash}), 1);

    const ClipboardItem survivor = stored(a.id);
    EXPECT_TRUE(survivor.pinned);
    EXPECT_EQ(survivor.folderID, board.id);
    // b was pulled after a, and the survivor takes b's sequence, so it keeps the later place in
    // recent().
    EXPECT_EQ(survivor.sequence, b.sequence);
    EXPECT_TRUE(survivor.dirty);
    EXPECT_GT(survivor.updatedAt, a.updatedAt);
    const ClipboardItem tombstone = stored(b.id);
    EXPECT_TRUE(tombstone.isDeleted() && tombstone.dirty);
    // The tombstone no longer holds the clip's text.
    EXPECT_EQ(tombstone.text, std::nullopt);
    EXPECT_EQ(ids(items.recent(10)), QStringList{a.id});
}

TEST_F(DuplicateMergeTest, SurvivorGainingOnlyASequenceStaysCleanAndUnstamped)
{
    const ClipboardItem c = pull(u"same"_qs, u"cc"_qs, ContentType::RichText);
    const ClipboardItem a = pull(u"same"_qs, u"aa"_qs, ContentType::RichText);
    const ClipboardItem b = pull(u"same"_qs, u"bb"_qs, ContentType::RichText);
    // The rich text's blob comes from the first other row, in id order, that has one.
    database.writer().write([&](Connection &db) {
        db.execute(u"UPDATE item SET blobPath = NULL WHERE id IN (?, ?)"_qs, a.id, b.id);
    });

    // Two rows are tombstoned. a gains b's sequence and c's blob path, yet it keeps a.updatedAt
    // and stays clean.
    EXPECT_EQ(items.collapseDuplicates(std::nullopt), 2);
    const ClipboardItem survivor = stored(a.id);
    EXPECT_EQ(survivor.sequence, b.sequence);
    EXPECT_EQ(survivor.blobPath, c.blobPath);
    EXPECT_EQ(survivor.updatedAt, a.updatedAt);
    EXPECT_FALSE(survivor.dirty);
}

// issue 23: the merge stamped its edits plain now; the tombstone of a clip stamped ahead of
// this clock lost newer-wins and was pushed again every cycle until the clock passed it.
TEST_F(DuplicateMergeTest, TheMergeStampsItsEditsAfterTheVersionsTheyEdit)
{
    // Both copies carry a stamp an hour ahead of this clock; the merged rows must still be stamped
    // one millisecond past it.
    const Timestamp ahead = Timestamp::now() + std::chrono::hours(1);
    // Only b is pinned, so the survivor taking the pin is a real edit that needs a stamp.
    for (const auto &[prefix, pinned] : {std::pair{u"aa"_qs, false}, std::pair{u"bb"_qs, true}}) {
        ClipboardItem item = clip(u"same"_qs);
        item.id = prefix + u"000000-0000-4000-8000-000000000000";
        item.pinned = pinned;
        item.updatedAt = ahead;
        ASSERT_TRUE(items.applyFromServer(item));
    }

    EXPECT_EQ(items.collapseDuplicates(std::nullopt), 1);
    const ClipboardItem survivor = stored(u"aa000000-0000-4000-8000-000000000000"_qs);
    const ClipboardItem tombstone = stored(u"bb000000-0000-4000-8000-000000000000"_qs);
    EXPECT_TRUE(survivor.pinned && tombstone.isDeleted());
    EXPECT_EQ(survivor.updatedAt, ahead + std::chrono::milliseconds(1));
    EXPECT_EQ(tombstone.updatedAt, ahead + std::chrono::milliseconds(1));
}

TEST_F(DuplicateMergeTest, OnlyEqualTypesMergeAndAnEmptySetMergesNothing)
{
    const ClipboardItem text = pull(u"same"_qs, u"aa"_qs);
    pull(u"same"_qs, u"bb"_qs, ContentType::RichText);
    pull(u"twice"_qs, u"cc"_qs);
    pull(u"twice"_qs, u"dd"_qs);

    // An empty set means no hashes, not all of them: nothing merges and all four rows remain.
    EXPECT_EQ(items.collapseDuplicates(QSet<QString>{}), 0);
    EXPECT_EQ(items.count(), 4);
    EXPECT_EQ(items.collapseDuplicates(QSet<QString>{text.contentHash}), 0) << "text and rich text stay apart";
    // With every hash included, only the two "twice" rows merge; "same" as text and as rich text
    // stay two rows.
    EXPECT_EQ(items.collapseDuplicates(std::nullopt), 1);
    EXPECT_EQ(items.count(), 3);
}

} // namespace
