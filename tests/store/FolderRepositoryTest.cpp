/*
 * Tests FolderRepository, the pinboard store, on top of the item fixture. create appends after the
 * live pinboards, and remove tombstones a pinboard and detaches its clips. reorder and rename
 * stamp only the rows they change, and markClean clears only rows unchanged since their push.
 * applyFromServer settles pulls by stamp. An edit is expected to be stamped one millisecond after
 * the version it edits, but never past Timestamp::latest(). observeAll is followed through an
 * ObservationRecorder driven by the database writer.
 */
#include "ItemRepositoryFixture.h"

#include "support/ObservationRecorder.h"

using namespace ferrow;
using ferrow::test::ItemRepositoryFixture;

namespace {

// Adds nothing to the fixture; it only gives these tests their own suite name.
class FolderRepositoryTest : public ItemRepositoryFixture {};

TEST_F(FolderRepositoryTest, NewPinboardsGoAfterTheLastLiveOne)
{
    const Timestamp before = Timestamp::now();
    const Folder first = folders.create(u"First"_qs);
    const Folder second = folders.create(u" Second "_qs);
    EXPECT_EQ(first.sortOrder, 0);
    EXPECT_EQ(second.sortOrder, 1);
    // The name is stored as given, untrimmed.
    EXPECT_EQ(second.name, u" Second "_qs);
    EXPECT_EQ(first.id, first.id.toLower());
    EXPECT_TRUE(first.dirty && !first.deletedAt);
    EXPECT_GE(first.createdAt, before);
    EXPECT_EQ(first.createdAt, first.updatedAt);

    folders.remove(second.id);
    // Once Second is removed it no longer counts, so the next pinboard takes sort order 1 again.
    EXPECT_EQ(folders.create(u"Third"_qs).sortOrder, 1);
    folders.remove(first.id);
    // all() lists only live pinboards, so Third is the one left.
    EXPECT_EQ(folders.all().size(), 1);
}

// Issue 2: live clips and dirty tombstones leave the pinboard stamped and dirty; a clean
// tombstone (pruned on this device, already pushed) only loses the pinboard id, or
// deleting the pinboard would push the prune to every other device.
TEST_F(FolderRepositoryTest, DeletingDetachesClipsWithoutPushingCleanTombstones)
{
    const Folder board = folders.create(u"Board"_qs);
    const ClipboardItem live = capture(u"live"_qs);
    const ClipboardItem deleted = capture(u"deleted by the user"_qs);
    const ClipboardItem pruned = capture(u"pruned"_qs);
    for (const auto &item : {live, deleted})
        items.move(item.id, board.id);
    items.setPinned(true, live.id);
    items.setPinned(true, deleted.id);
    items.remove(deleted.id);
    items.markClean({{pruned.id, stored(pruned.id).updatedAt}});
    // Only pruned is unfiled, so a count limit of zero tombstones it alone. Because it was marked
    // clean first, its tombstone is clean.
    items.prune(RetentionPolicy::itemCount(0));
    // Retention keeps filed clips; a clean tombstone in a pinboard comes from a prune made
    // before the clip was filed elsewhere, or from an older version of the application.
    execute(u"UPDATE item SET folderID = '"_qs + board.id + u"' WHERE id = '"_qs + pruned.id + u"'"_qs);
    const ClipboardItem prunedBefore = stored(pruned.id);
    ASSERT_TRUE(prunedBefore.isDeleted() && !prunedBefore.dirty);

    folders.remove(board.id);

    for (const auto &item : {live, deleted}) {
        const ClipboardItem row = stored(item.id);
        EXPECT_EQ(row.folderID, std::nullopt);
        EXPECT_TRUE(row.dirty);
        EXPECT_GT(row.updatedAt, capturedAt);
    }
    ClipboardItem prunedAfter = stored(pruned.id);
    EXPECT_EQ(prunedAfter.folderID, std::nullopt);
    // Putting the old pinboard id back must make the row equal its earlier copy: no new stamp, no
    // dirty flag, no other change.
    prunedAfter.folderID = prunedBefore.folderID;
    EXPECT_EQ(prunedAfter, prunedBefore);
    EXPECT_TRUE(folders.all().isEmpty());
    // The removed pinboard remains as a dirty tombstone so that the delete can be pushed.
    ASSERT_EQ(folders.dirtyFolders().size(), 1);
    EXPECT_TRUE(folders.dirtyFolders().first().deletedAt);
}

TEST_F(FolderRepositoryTest, ObservedListFollowsCreateAndDelete)
{
    test::ObservationRecorder<QList<Folder>> recorder;
    // The recorder first delivers the current list, which is empty here.
    recorder.start(folders.observeAll(), database.writer());
    ASSERT_EQ(recorder.values().size(), 1u);
    EXPECT_TRUE(recorder.values().back().isEmpty());

    const Folder kept = folders.create(u"Kept"_qs);
    folders.remove(folders.create(u"Gone"_qs).id);
    // Waits for at least two further lists; after settle(), the last one holds only Kept.
    ASSERT_TRUE(recorder.waitForDeliveries(2));
    recorder.settle();
    EXPECT_EQ(recorder.values().back(), QList<Folder>{kept});
}

TEST_F(FolderRepositoryTest, RenameAndReorderStampEveryNamedRow)
{
    const Folder a = folders.create(u"A"_qs), b = folders.create(u"B"_qs), c = folders.create(u"C"_qs);
    // All three start clean, so dirtyFolders() afterwards shows exactly which rows the reorder
    // touched.
    folders.markClean({{a.id, a.updatedAt}, {b.id, b.updatedAt}, {c.id, c.updatedAt}});

    // The unknown id is skipped. C and A take 0 and 2, the indexes they hold in the list, while B
    // keeps 1 and is not stamped.
    folders.reorder({c.id, u"no-such-id"_qs, a.id});
    QStringList names;
    for (const Folder &folder : folders.all())
        names << folder.name + QString::number(folder.sortOrder);
    EXPECT_EQ(names, (QStringList{u"C0"_qs, u"B1"_qs, u"A2"_qs}));
    EXPECT_EQ(folders.dirtyFolders().size(), 2) << "b was not listed";

    EXPECT_EQ(folders.rename(b.id, u"Bee"_qs)->name, u"Bee"_qs);
    // Renaming an unknown id returns nullopt instead of a pinboard.
    EXPECT_EQ(folders.rename(u"no-such-id"_qs, u"x"_qs), std::nullopt);
}

TEST_F(FolderRepositoryTest, MarkCleanSparesARenameDuringThePush)
{
    folders.create(u"A"_qs);
    const Folder b = folders.create(u"B"_qs);
    // Every row gets the same past stamp, so the pushed copies carry exactly that stamp.
    execute(u"UPDATE folder SET updatedAt = '2024-03-05 07:08:09.500'"_qs); // edits land in a later millisecond
    const QList<Folder> pushed = folders.dirtyFolders();
    // The rename falls between reading the dirty rows and marking them clean, as an edit made
    // during a push would.
    folders.rename(b.id, u"renamed"_qs);

    QList<PushedRow> rows;
    for (const Folder &folder : pushed)
        rows.append({folder.id, folder.updatedAt});
    // Each pushed stamp is compared with the row's current one. b's stamp changed with the rename,
    // so b stays dirty while A is cleared.
    folders.markClean(rows);

    ASSERT_EQ(folders.dirtyFolders().size(), 1);
    EXPECT_EQ(folders.dirtyFolders().first().id, b.id);
}

// issue 23: a tie over a clean pinboard kept it, while the server and the other device had
// taken the other device's edit of the same stamp.
TEST_F(FolderRepositoryTest, PulledPinboardWinsWhenNewerOrTiedWithACleanOne)
{
    const Folder local = folders.create(u"Local"_qs);
    Folder pulled = local;
    // The pulled copy has the same stamp but an upper-case id and a new name, so it ties with the
    // local row.
    pulled.id = local.id.toUpper();
    pulled.name = u"Tied"_qs;

    EXPECT_FALSE(folders.applyFromServer(pulled)) << "a tie keeps a local edit not yet pushed";
    EXPECT_EQ(folders.all().first().name, u"Local"_qs);
    folders.markClean({{local.id, local.updatedAt}});
    EXPECT_TRUE(folders.applyFromServer(pulled)) << "a tie with a clean one takes the server's later write";
    EXPECT_EQ(folders.all().first().name, u"Tied"_qs);
    EXPECT_FALSE(folders.applyFromServer(pulled)) << "the same version again writes nothing";

    pulled.name = u"Remote"_qs;

    // A stamp one second newer wins, and the pulled version is stored clean.
    pulled.updatedAt = local.updatedAt + std::chrono::seconds(1);
    EXPECT_TRUE(folders.applyFromServer(pulled));
    ASSERT_EQ(folders.all().size(), 1);
    EXPECT_EQ(folders.all().first().name, u"Remote"_qs);
    EXPECT_EQ(folders.all().first().id, local.id) << "ids are stored lower-case whatever the peer sent";
    EXPECT_TRUE(folders.dirtyFolders().isEmpty());

    // A pulled tombstone, with deletedAt set and the last constructor argument true, so it is
    // dirty.
    const Folder gone(u"0a0a0a0a-0000-4000-8000-000000000000"_qs, u"Gone"_qs, 3, capturedAt, capturedAt, capturedAt, true);
    EXPECT_TRUE(folders.applyFromServer(gone));
    EXPECT_EQ(folders.all().size(), 1) << "a pulled tombstone is stored but never listed";
    EXPECT_EQ(scalar(u"SELECT count(*) FROM folder"_qs), 2);
}

TEST_F(FolderRepositoryTest, PulledUpperCaseIdIsStoredLowerCaseAndFoundByTheNextPull)
{
    const Folder pulled(u"ABCDEF01-0000-4000-8000-00000000000A"_qs, u"Remote"_qs, 1, capturedAt, capturedAt,
                        std::nullopt, false);
    Folder upper = pulled;
    upper.id = pulled.id.toUpper(); // assigned after construction, as a decoder may do
    ASSERT_TRUE(folders.applyFromServer(upper));
    // A newer stamp must find the lower-cased row, not add one, so only one row has the lower-case
    // id.
    upper.updatedAt = capturedAt + std::chrono::seconds(1);
    EXPECT_TRUE(folders.applyFromServer(upper));
    EXPECT_EQ(scalar(u"SELECT count(*) FROM folder WHERE id = 'abcdef01-0000-4000-8000-00000000000a'"_qs), 1);
}

// A pinboard edit is stamped after the version it edits, also one stamped ahead of this
// clock, and never past the latest date the history can store.
TEST_F(FolderRepositoryTest, EveryEditIsStampedAfterThePinboardsVersion)
{
    // Looks up a pinboard's stamp among the dirty rows. Each edit here leaves its row dirty, so a
    // missing row yields nullopt and fails the check.
    const auto stampOf = [&](const QString &id) -> std::optional<Timestamp> {
        for (const Folder &folder : folders.dirtyFolders()) {
            if (folder.id == id)
                return folder.updatedAt;
        }
        return std::nullopt;
    };
    struct Case {
        const char *name;
        std::function<void(const FolderRepository &, const QString &)> edit;
    };
    const Case cases[] = {
        {"rename", [](const FolderRepository &r, const QString &id) { r.rename(id, u"Renamed"_qs); }},
        {"reorder", [](const FolderRepository &r, const QString &id) { r.reorder({id}); }},
        {"delete", [](const FolderRepository &r, const QString &id) { r.remove(id); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Two stamps are tried: one an hour ahead, and Timestamp::latest(), where adding a
        // millisecond would go past the latest storable date.
        for (const Timestamp ahead : {Timestamp::now() + std::chrono::hours(1), Timestamp::latest()}) {
            // A fresh random id for each pass keeps each edit on its own newly pulled pinboard.
            const Folder pulled(QUuid::createUuid().toString(QUuid::WithoutBraces), u"Ahead"_qs, 1, ahead, ahead,
                                std::nullopt, false);
            ASSERT_TRUE(folders.applyFromServer(pulled));
            c.edit(folders, pulled.id);
            // Expected stamp: the pulled one plus one millisecond, or latest() itself when the sum
            // would pass it.
            EXPECT_EQ(stampOf(pulled.id), std::min(ahead + std::chrono::milliseconds(1), Timestamp::latest()));
        }
    }
}

} // namespace
