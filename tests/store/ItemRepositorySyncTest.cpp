/*
 * Checks the sync side of the repository. dirtyItems chooses the rows to push, and markClean
 * clears them only when a row's stamp is unchanged. applyFromServer merges a pulled version by
 * comparing updatedAt, stores ids lower-cased, recomputes the hash from the text and keeps fields
 * that are only kept on this device. The last test checks that every local edit stamps updatedAt
 * later than the version it edits, even when that version is ahead of this clock or at the latest
 * storable time.
 */
#include "ItemRepositoryFixture.h"

using namespace ferrow;
using ferrow::test::ItemRepositoryFixture;

namespace {

// dirtyCapture stores a clip already flagged as waiting to be pushed. newer makes the same clip as
// a later version by moving updatedAt forward.
class ItemRepositorySyncTest : public ItemRepositoryFixture {
protected:
    ClipboardItem dirtyCapture(const QString &text, ContentType type = ContentType::Text) const
    {
        ClipboardItem item = clip(text, type);
        item.dirty = true;
        return items.capture(item);
    }

    // The item is taken by value, so the caller's copy keeps its stamp; the default shift is one
    // second.
    static ClipboardItem newer(ClipboardItem item, std::chrono::milliseconds by = std::chrono::seconds(1))
    {
        item.updatedAt = item.updatedAt + by;
        return item;
    }
};

TEST_F(ItemRepositorySyncTest, DirtyItemsAreTextRowsOldestFirstTombstonesIncluded)
{
    const ClipboardItem deleted = dirtyCapture(u"deleted"_qs);
    dirtyCapture(u"png"_qs, ContentType::Image);
    const ClipboardItem first = dirtyCapture(u"first"_qs);
    dirtyCapture(u"second"_qs);
    capture(u"clean"_qs);
    items.remove(deleted.id);

    // Oldest first puts the tombstone, captured first, ahead of "first"; the image row is not
    // listed, which is why "first" comes second.
    EXPECT_EQ(ids(items.dirtyItems(2)), (QStringList{deleted.id, first.id}));
    // Four dirty captures minus the image leave 3; the clean capture is not dirty.
    EXPECT_EQ(items.dirtyItems(200).size(), 3);
}

// Issue 2: a row edited while its push was in flight carries a new updatedAt and stays dirty.
TEST_F(ItemRepositorySyncTest, MarkCleanSparesRowsChangedSinceThePushReadThem)
{
    dirtyCapture(u"one"_qs);
    dirtyCapture(u"two"_qs);
    const QList<ClipboardItem> pushed = items.dirtyItems(200);
    // Pinning after the read gives pushed[1] a new updatedAt, so the stamp sent with the push no
    // longer matches it.
    items.setPinned(true, pushed[1].id);

    QList<PushedRow> rows;
    for (const ClipboardItem &item : pushed)
        rows.append({item.id, item.updatedAt});
    // An id with no row must be skipped.
    rows.append({u"no-such-id"_qs, capturedAt});
    // A row is cleaned only when both its id and its updatedAt match a pushed pair.
    items.markClean(rows);

    EXPECT_FALSE(stored(pushed[0].id).dirty);
    EXPECT_TRUE(stored(pushed[1].id).dirty);
    EXPECT_EQ(ids(items.dirtyItems(200)), QStringList{pushed[1].id});
    // An empty list must finish without error.
    items.markClean({});
}

TEST_F(ItemRepositorySyncTest, PulledNewClipGetsLocalHashValidPinboardAndTopPlace)
{
    capture(u"local"_qs);
    const Folder board = folders.create(u"Board"_qs);
    // The pinboard's row remains after removal, so a pulled clip may still point to it.
    folders.remove(board.id);

    ClipboardItem known = clip(u"pulled"_qs);
    known.id = known.id.toUpper();
    // This hash is replaced: the stored one is computed locally from the text, as checked below.
    known.contentHash = u"keyed-hash-from-the-backend"_qs;
    // The upper-cased pinboard id is stored as the local lower-case id.
    known.folderID = board.id.toUpper();
    // A pulled row is stored clean whatever its dirty flag says.
    known.dirty = true;
    ClipboardItem unknown = clip(u"elsewhere"_qs);
    // A pinboard with no row here is stored as no pinboard at all.
    unknown.folderID = u"a-pinboard-not-here-yet"_qs;

    EXPECT_TRUE(items.applyFromServer(known));
    EXPECT_TRUE(items.applyFromServer(unknown));

    const ClipboardItem row = stored(known.id.toLower());
    EXPECT_EQ(row.contentHash, ContentHasher::hash(u"pulled"_qs));
    EXPECT_EQ(row.folderID, board.id) << "a deleted pinboard's row still counts";
    // The local capture took sequence 1, so the first pulled clip takes 2 and goes on top.
    EXPECT_EQ(row.sequence, 2);
    EXPECT_FALSE(row.dirty);
    EXPECT_EQ(stored(unknown.id).folderID, std::nullopt);
    EXPECT_EQ(items.recent(1).first().id, unknown.id);
}

// issue 23: a tie over a clean row kept it, while the server and the other device had taken
// the other device's edit of the same stamp.
TEST_F(ItemRepositorySyncTest, PulledVersionReplacesWhenNewerOrTiedWithACleanRowAndKeepsLocalFields)
{
    ClipboardItem rich = clip(u"styled"_qs, ContentType::RichText);
    rich.sourceAppName = u"Editor"_qs;
    rich.dirty = true;
    const ClipboardItem local = items.capture(rich);
    const Folder board = folders.create(u"Board"_qs);

    // The pulled copy keeps local's updatedAt, so the first apply is a tie. Sequence, blobPath and
    // sourceAppName are changed so the test can show the pull leaves them alone.
    ClipboardItem pulled = local;
    pulled.id = local.id.toUpper();
    pulled.sequence = 99;
    pulled.blobPath.reset();
    pulled.sourceAppName.reset();
    pulled.pinned = true;
    pulled.folderID = board.id;
    pulled.text = u"restyled"_qs;

    // The local row is still dirty, so on a tie the local edit is kept.
    EXPECT_FALSE(items.applyFromServer(pulled)) << "a tie keeps a local edit not yet pushed";
    EXPECT_EQ(stored(local.id), local);
    // markClean with the stamp the row still has clears its dirty flag.
    items.markClean({{local.id, local.updatedAt}});
    EXPECT_TRUE(items.applyFromServer(pulled)) << "a tie with a clean row takes the server's later write";
    EXPECT_EQ(stored(local.id).text, pulled.text);
    EXPECT_FALSE(items.applyFromServer(pulled)) << "the same version again writes nothing";

    // One millisecond newer is enough to replace the row.
    EXPECT_TRUE(items.applyFromServer(newer(pulled, std::chrono::milliseconds(1))));
    // The pulled id is upper case; a second row would mean the lookup missed the lower-cased id.
    EXPECT_EQ(scalar(u"SELECT count(*) FROM item"_qs), 1) << "found through the lower-cased id";
    const ClipboardItem row = stored(local.id);
    EXPECT_EQ(row.text, pulled.text);
    EXPECT_EQ(row.contentHash, ContentHasher::hash(u"restyled"_qs));
    EXPECT_TRUE(row.pinned);
    EXPECT_EQ(row.folderID, board.id);
    EXPECT_EQ(row.sequence, local.sequence);
    EXPECT_EQ(row.blobPath, local.blobPath);
    EXPECT_EQ(row.sourceAppName, local.sourceAppName);
    EXPECT_FALSE(row.dirty);
}

TEST_F(ItemRepositorySyncTest, PulledTombstoneDeletesAndNewerLiveRowRevives)
{
    const ClipboardItem local = capture(u"short-lived"_qs);

    // The tombstone is one second newer and has no text, so its pulled hash is kept rather than
    // recomputed.
    ClipboardItem tombstone = newer(local);
    tombstone.text.reset();
    tombstone.deletedAt = tombstone.updatedAt;
    tombstone.contentHash = u"keyed"_qs;
    ASSERT_TRUE(items.applyFromServer(tombstone));
    EXPECT_TRUE(stored(local.id).isDeleted());
    EXPECT_EQ(stored(local.id).contentHash, u"keyed"_qs) << "no text: the pulled hash stays";
    EXPECT_TRUE(items.search(u"short"_qs, 10).isEmpty());

    // Two seconds after local is one second after the tombstone, so the live version wins and is
    // searchable again.
    ClipboardItem revived = newer(local, std::chrono::seconds(2));
    ASSERT_TRUE(items.applyFromServer(revived));
    EXPECT_EQ(ids(items.search(u"short"_qs, 10)), QStringList{local.id});
}

// A peer may send an id in upper case; it is stored lower-cased like every local id, so
// the next pull of the same clip finds it instead of inserting it twice.
TEST_F(ItemRepositorySyncTest, PulledUpperCaseIdIsStoredLowerCaseAndFoundByTheNextPull)
{
    ClipboardItem pulled = clip(u"from afar"_qs);
    pulled.id = u"ABCDEF01-0000-4000-8000-00000000000A"_qs;
    ASSERT_TRUE(items.applyFromServer(pulled));
    // Only the lower-case form of the id exists in the table.
    EXPECT_EQ(scalar(u"SELECT count(*) FROM item WHERE id = 'abcdef01-0000-4000-8000-00000000000a'"_qs), 1);

    // A pull equal to the stored version returns false and writes nothing.
    EXPECT_FALSE(items.applyFromServer(pulled)) << "the same version again";
    const ClipboardItem later = newer(pulled);
    EXPECT_TRUE(items.applyFromServer(later));
    EXPECT_EQ(scalar(u"SELECT count(*) FROM item"_qs), 1);
    EXPECT_EQ(stored(pulled.id.toLower()).updatedAt, later.updatedAt);
}

// issue 15: a local edit of a version stamped ahead of this clock (another device's fast
// clock) was stamped now, earlier than that version, and lost newer-wins everywhere.
// issue 23: past a version stamped at the latest storable date the stamp was unreadable
// (the list could no longer be read) or fell back to now; retention stamped plain now.
TEST_F(ItemRepositorySyncTest, EveryLocalEditIsStampedAfterTheVersionItEdits)
{
    // For each edit, three known stamps are tried: an hour ahead of now, the fixture's capture
    // time, and the latest storable stamp. When the known stamp is ahead of the time just before
    // the edit, the edit must stamp known + 1 ms, held at latest. For example, now + 1 h becomes
    // now + 1 h + 1 ms, and latest stays latest. Otherwise the stamp must be at least the time
    // before the edit.
    const Folder board = folders.create(u"Board"_qs);
    struct Case {
        const char *name;
        std::function<void(const ItemRepository &, const QString &)> edit;
        bool dirties = true;
    };
    const Case cases[] = {
        {"pin", [](const ItemRepository &r, const QString &id) { r.setPinned(true, id); }},
        {"move", [&](const ItemRepository &r, const QString &id) { r.move(id, board.id); }},
        {"delete", [](const ItemRepository &r, const QString &id) { r.remove(id); }},
        {"clear", [](const ItemRepository &r, const QString &) { r.clearAll(false); }},
        {"copy again", [](const ItemRepository &r, const QString &id) {
             // A new id with the same content bumps the existing row instead of adding one.
             ClipboardItem again = r.item(id).value();
             again.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
             again.updatedAt = again.createdAt = Timestamp::now();
             r.capture(again);
         }},
        // Retention leaves the dirty flag as it was.
        {"prune", [](const ItemRepository &r, const QString &) { r.prune(RetentionPolicy::itemCount(0)); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const Timestamp known : {Timestamp::now() + std::chrono::hours(1), capturedAt, Timestamp::latest()}) {
            // Each text is a fresh UUID, so no capture bumps an earlier one.
            ClipboardItem item = clip(QUuid::createUuid().toString());
            item.updatedAt = known;
            const QString id = items.capture(item).id;
            const Timestamp before = Timestamp::now();
            c.edit(items, id);
            const ClipboardItem edited = stored(id);
            EXPECT_EQ(edited.dirty, c.dirties);
            if (known > before)
                EXPECT_EQ(edited.updatedAt, std::min(known + std::chrono::milliseconds(1), Timestamp::latest()));
            else
                EXPECT_GE(edited.updatedAt, before);
        }
        // Rows stamped at the latest time must still read back.
        EXPECT_NO_THROW(items.recent(100));
    }
}

} // namespace
