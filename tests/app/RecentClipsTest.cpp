/*
 * Checks RecentClips::Fetch against a full read of the newest clips in an in-memory database. The
 * fixture keeps one Fetch, with limit kLimit, for the whole test, and fetch() runs it inside the
 * writer's read, so every call builds on what the previous one read. capture() stores a text clip
 * through ItemRepository with a fresh id, hash and UTF-8 size. One test applies each kind of
 * change in turn and compares the fetched list with items.recent(kLimit). The other checks that
 * text already read is shared rather than read again.
 */
#include "app/RecentClips.h"

#include "db/Connection.h"
#include "store/AppDatabase.h"
#include "store/ContentHasher.h"
#include "store/FolderRepository.h"
#include "store/ItemRepository.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace ferrow;

namespace {

constexpr qint64 kLimit = 12; // longer than the fetch looks ahead for a moved clip

class RecentClipsTest : public ::testing::Test {
protected:
    // Runs the shared Fetch on the writer's connection, so the result reflects every capture made
    // so far.
    RecentClips fetch() const
    {
        return database.writer().read([&](Connection &db) { return recent(db); });
    }

    ClipboardItem capture(const QString &text) const
    {
        ClipboardItem item;
        item.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        item.createdAt = item.updatedAt = Timestamp::now();
        item.text = text;
        item.contentHash = ContentHasher::hash(QStringView(text));
        // The UTF-8 byte count, not the QChar count: for "grüße" that is 7, not 5.
        item.byteSize = text.toUtf8().size();
        return items.capture(item);
    }

    AppDatabase database = AppDatabase::inMemory();
    ItemRepository items = database.items();
    // A member rather than a local, so state carried between fetches is exercised.
    RecentClips::Fetch recent{kLimit};
};

} // namespace

// Issue 16: each change re-read the texts of all 500 newest clips. Now only new and changed
// rows are read whole; every kind of change must still show in the list as a full read
// would give it.
TEST_F(RecentClipsTest, EveryChangeShowsAsAFullReadWouldGiveIt)
{
    // Eleven clips, one short of kLimit. The first change brings the list to exactly twelve, and
    // "five beyond the limit" later pushes the two oldest past it.
    for (int i = 1; i <= 11; ++i)
        capture(QStringLiteral("clip %1").arg(i));
    const Folder board = database.folders().create(QStringLiteral("Board"));
    // Each change runs against whatever the previous ones left. "pinned" and "text pulled" act on
    // the newest clip, "filed" on the second newest, and "pushed" needs a dirty clip among those
    // shown.
    const std::pair<const char *, std::function<void()>> changes[] = {
        {"new clip", [&] { capture(QStringLiteral("four")); }},
        {"a copy again moves the oldest up", [&] { capture(QStringLiteral("clip 1")); }},
        {"a copy again moves the second up", [&] { capture(QStringLiteral("four")); }},
        {"pinned", [&] { items.setPinned(true, items.recent(1).front().id); }},
        {"filed", [&] { items.move(items.recent(2).back().id, board.id); }},
        {"text pulled from another device",
         [&] {
             ClipboardItem pulled = items.recent(1).front();
             pulled.text = QStringLiteral("edited elsewhere");
             pulled.contentHash = ContentHasher::hash(QStringView(*pulled.text));
             // Five seconds later than the stored row, so applyFromServer takes the pulled
             // version; the assert confirms it did.
             pulled.updatedAt = pulled.updatedAt + std::chrono::seconds(5);
             ASSERT_TRUE(items.applyFromServer(pulled));
         }},
        {"pushed",
         [&] {
             // Look for the dirty clip among the rows the fetch can show, so its cleared flag is
             // visible in the list.
             const QList<ClipboardItem> shown = items.recent(kLimit);
             const auto dirty = std::find_if(shown.cbegin(), shown.cend(), [](const auto &item) { return item.dirty; });
             ASSERT_NE(dirty, shown.cend());
             // The id is paired with the updatedAt just read, so the flag is cleared for that
             // exact version.
             items.markClean({{dirty->id, dirty->updatedAt}});
         }},
        {"deleted", [&] { items.remove(items.recent(1).front().id); }},
        {"five beyond the limit", [&] { capture(QStringLiteral("five")); capture(QStringLiteral("six")); }},
        {"cleared", [&] { items.clearAll(false); }},
    };
    // Primes the Fetch so that the first change below is already read as an update to an earlier
    // result.
    fetch();
    for (const auto &[name, change] : changes) {
        SCOPED_TRACE(name);
        const RecentClips before = fetch();
        change();
        const RecentClips after = fetch();
        EXPECT_EQ(after.items, items.recent(kLimit));
        // If the result were equal to the previous one, an observer comparing results would never
        // learn of the change.
        EXPECT_FALSE(after == before) << "a change the observation would not deliver";
    }
}

TEST_F(RecentClipsTest, UnchangedClipsKeepTheTextAlreadyRead)
{
    // 1 << 20 = 1,048,576 characters, large enough that a second read of it would be noticed.
    const QString big(1 << 20, QLatin1Char('x'));
    capture(big);
    const RecentClips first = fetch();
    capture(QStringLiteral("small"));
    const RecentClips second = fetch();
    // The newer "small" clip sorts first, so the megabyte is at index 1 now and was at index 0
    // before.
    ASSERT_EQ(second.items.size(), 2);
    // Equal data pointers show that QString's implicitly shared buffer from the first fetch was
    // reused, not rebuilt from the row.
    EXPECT_EQ(second.items[1].text->constData(), first.items[0].text->constData()) << "the megabyte was read again";
    // A fetch with nothing changed must compare equal to the last one.
    EXPECT_TRUE(fetch() == second);
}
