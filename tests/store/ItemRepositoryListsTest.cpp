#include "ItemRepositoryFixture.h"

namespace ferrow {
namespace {

using ItemRepositoryListsTest = test::ItemRepositoryFixture;

TEST_F(ItemRepositoryListsTest, PinboardListHoldsItsLiveClipsNewestFirstByExactId)
{
    const Folder work = folders.create(u"Work"_qs);
    const Folder home = folders.create(u"Home"_qs);
    const ClipboardItem older = capture(u"older"_qs);
    const ClipboardItem gone = capture(u"gone"_qs);
    const ClipboardItem newer = capture(u"newer"_qs);
    const ClipboardItem elsewhere = capture(u"elsewhere"_qs);
    for (const ClipboardItem &item : {older, gone, newer})
        items.move(item.id, work.id);
    items.move(elsewhere.id, home.id);
    items.remove(gone.id);

    EXPECT_EQ(ids(items.inFolder(work.id, 10)), (QStringList{newer.id, older.id}));
    EXPECT_EQ(ids(items.inFolder(work.id, 1)), QStringList{newer.id});
    EXPECT_TRUE(items.inFolder(work.id.toUpper(), 10).isEmpty()) << "pinboard ids are compared exactly";
}

// Marking dirty re-queues a clip for the next push without making it look edited.
TEST_F(ItemRepositoryListsTest, MarkDirtyLeavesUpdatedAtAlone)
{
    const ClipboardItem clean = capture(u"pushed"_qs);
    ASSERT_FALSE(clean.dirty);

    items.markDirty(clean.id);
    items.markDirty(u"no such clip"_qs);

    ClipboardItem expected = clean;
    expected.dirty = true;
    EXPECT_EQ(stored(clean.id), expected);
    EXPECT_EQ(scalar(u"SELECT count(*) FROM item"_qs), 1);
}

} // namespace
} // namespace ferrow
