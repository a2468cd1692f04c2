/*
 * Checks what the repository lists for one scope: a pinboard, the pinned filter, all clips, and
 * searches held to one of these. It also checks the capped live-clip counts per pinboard and that
 * marking a clip dirty changes nothing else. Each test makes clips with the fixture's capture,
 * then pins, moves or removes them, and compares ids in listing order. A removed clip stays as a
 * tombstone in its pinboard, so every listing has to leave it out on purpose. Pinboard ids must
 * match exactly, letter case included.
 */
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
    // Gone is moved into Work before it is removed, so the listing has to drop it as a tombstone,
    // not because it sits in another pinboard.
    for (const ClipboardItem &item : {older, gone, newer})
        items.move(item.id, work.id);
    items.move(elsewhere.id, home.id);
    items.remove(gone.id);

    // The captures ran older, gone, newer, so newest first gives newer then older; a limit of 1
    // keeps only newer.
    EXPECT_EQ(ids(items.inFolder(work.id, 10)), (QStringList{newer.id, older.id}));
    EXPECT_EQ(ids(items.inFolder(work.id, 1)), QStringList{newer.id});
    EXPECT_TRUE(items.inFolder(work.id.toUpper(), 10).isEmpty()) << "pinboard ids are compared exactly";
}

// Issue 22: the Pinned filter and a pinboard's filter list every clip of theirs, and a
// search under them searches those clips only, so newer clips never crowd them out.
TEST_F(ItemRepositoryListsTest, AScopedListingHoldsEveryLiveClipOfItsScopeNewestFirst)
{
    const Folder work = folders.create(u"Work"_qs);
    const Folder home = folders.create(u"Home"_qs);
    QList<ClipboardItem> clips;
    for (int i = 0; i < 7; ++i)
        clips << capture(QStringLiteral("word %1").arg(i));
    // Clip 6 is pinned and then removed, so the pinned scope must skip it.
    for (const int i : {0, 2, 6})
        items.setPinned(true, clips[i].id);
    // Clip 2 is both pinned and in Work, and clip 3 is the only clip in Home.
    items.move(clips[1].id, work.id);
    items.move(clips[3].id, home.id);
    items.move(clips[2].id, work.id);
    items.remove(clips[6].id);
    const struct {
        const char *name;
        QString query;
        ClipScope scope;
        qint64 limit;
        QList<int> listed;
    } rows[] = {
        {"pinned", {}, ClipScope::pinned(), 10, {2, 0}},
        {"a pinboard", {}, ClipScope::folder(work.id), 10, {2, 1}},
        {"a pinboard's id in another case", {}, ClipScope::folder(work.id.toUpper()), 10, {}},
        {"up to the limit", {}, ClipScope::pinned(), 1, {2}},
        {"every clip", {}, ClipScope::all(), 2, {5, 4}},
        {"pinned, searched past newer matches", u"word"_qs, ClipScope::pinned(), 2, {2, 0}},
        {"a pinboard, searched", u"word"_qs, ClipScope::folder(home.id), 1, {3}},
        {"a pinboard, searched for another clip", u"word 1"_qs, ClipScope::folder(home.id), 10, {}},
    };
    // All seven texts match "word", so the searched pinned row with limit 2 returns 2 and 0 only
    // if the scope is applied before the limit. The "word 1" row is empty because clip 1 sits in
    // Work, not Home. The "every clip" row gives 5 and 4 because 6 is a tombstone.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QStringList expected;
        for (const int i : row.listed)
            expected << clips[i].id;
        // searchListed returns a result whose items field holds the listed clips.
        EXPECT_EQ(ids(items.searchListed(row.query, row.limit, row.scope).items), expected);
    }
}

TEST_F(ItemRepositoryListsTest, PinboardCountsCountLiveClipsUpToTheCap)
{
    const Folder work = folders.create(u"Work"_qs);
    const Folder home = folders.create(u"Home"_qs);
    const Folder gone = folders.create(u"Gone"_qs);
    // Four live clips in Work, counted against a cap of 3.
    for (int i = 0; i < 4; ++i)
        items.move(capture(QStringLiteral("work %1").arg(i)).id, work.id);
    const ClipboardItem homeClip = capture(u"home"_qs);
    items.move(homeClip.id, home.id);
    // The clip captured here is the newest, so recent(1) on the next line picks it and removes it;
    // Home is left with one live clip.
    items.move(capture(u"deleted"_qs).id, home.id);
    items.remove(items.recent(1).front().id);
    items.move(capture(u"gone"_qs).id, gone.id);
    // The clip in the removed pinboard must not give that pinboard an entry in the counts.
    folders.remove(gone.id);

    QObject context;
    QHash<QString, qint64> counts;
    // The check right after start relies on the first value being delivered before start returns;
    // failures are ignored here.
    const ObservationToken token = items.observePinboardCounts(3).start(
        database.writer(), &context, [](const Failure &) {}, [&](const QHash<QString, qint64> &value) { counts = value; });
    // Work has 4 clips, cut to the cap of 3.
    EXPECT_EQ(counts, (QHash<QString, qint64>{{work.id, 3}, {home.id, 1}}));
}

// Marking dirty re-queues a clip for the next push without making it look edited.
TEST_F(ItemRepositoryListsTest, MarkDirtyLeavesUpdatedAtAlone)
{
    const ClipboardItem clean = capture(u"pushed"_qs);
    ASSERT_FALSE(clean.dirty);

    items.markDirty(clean.id);
    // An unknown id changes nothing; the row count below shows no row was added.
    items.markDirty(u"no such clip"_qs);

    // Only the dirty flag may differ from the captured row, so updatedAt must stay as it was.
    ClipboardItem expected = clean;
    expected.dirty = true;
    EXPECT_EQ(stored(clean.id), expected);
    EXPECT_EQ(scalar(u"SELECT count(*) FROM item"_qs), 1);
}

} // namespace
} // namespace ferrow
