/*
 * Tests RetentionPolicy's JSON form and ItemRepository::prune under count and age policies. A
 * policy decodes from an object with exactly one case key whose payload holds a whole number under
 * "_0"; other keys are ignored and the unlimited payload is not read. The prune tests check which
 * clips a policy drops, that pinned and filed clips are kept and not counted, that a copy restarts
 * a clip's age, that unworkable policies drop nothing, and that long id lists work under a
 * 999-variable limit. PruneTest's helper fixes a clip's age by setting both of its timestamps.
 */
#include "ItemRepositoryFixture.h"

#include "db/DatabaseQueue.h"
#include "store/RetentionPolicy.h"

#include <QDateTime>

#include <functional>

#include <sqlite3.h>

using namespace ferrow;
using ferrow::test::ItemRepositoryFixture;

namespace {

TEST(RetentionPolicy, JsonRoundTripsEveryCase)
{
    // Covers every kind, plus negative and zero values, which decode and encode even though prune
    // drops nothing for a negative one.
    for (const RetentionPolicy policy : {RetentionPolicy::unlimited(), RetentionPolicy::itemCount(10000),
                                         RetentionPolicy::days(-3), RetentionPolicy::itemCount(0)})
        EXPECT_EQ(RetentionPolicy::fromJson(policy.toJson()), policy) << policy.toJson().toStdString();
    // Pins the encoding: the case name is the key and its value sits under "_0".
    EXPECT_EQ(RetentionPolicy::days(30).toJson(), R"({"days":{"_0":30}})");
}

TEST(RetentionPolicy, DecodingTakesExactlyOneCaseWithAWholeCount)
{
    const QString keys = u"Invalid number of keys found, expected one."_qs;
    // A nullopt row must throw Failure. Extra keys and unlimited's payload are ignored and a
    // negative whole count decodes, while a fraction, a string, a missing value, a bare number, an
    // array payload, a non-object and a non-JSON text are all refused.
    const std::pair<const char *, std::optional<RetentionPolicy>> decodable[] = {
        {R"({"days":{"_0":7},"comment":"x"})", RetentionPolicy::days(7)},
        {R"({ "unlimited" : {"_0": "ignored"} })", RetentionPolicy::unlimited()},
        {R"({"itemCount":{"_0":-5}})", RetentionPolicy::itemCount(-5)},
        {R"({"itemCount":{"_0":1.5}})", std::nullopt},
        {R"({"itemCount":{"_0":"5"}})", std::nullopt},
        {R"({"itemCount":{}})", std::nullopt},
        {R"({"itemCount":5})", std::nullopt},
        {R"({"unlimited":[]})", std::nullopt},
        {R"([1])", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto &[json, expected] : decodable) {
        SCOPED_TRACE(json);
        if (expected)
            EXPECT_EQ(RetentionPolicy::fromJson(json), *expected);
        else
            EXPECT_THROW(RetentionPolicy::fromJson(json), RetentionPolicy::Failure);
    }
    // No case key and two case keys both fail with the same message; catching by hand lets the
    // test read it, which EXPECT_THROW cannot.
    for (const char *json : {"{}", R"({"itemCount":{"_0":1},"days":{"_0":2}})"}) {
        try {
            RetentionPolicy::fromJson(json);
            ADD_FAILURE() << json << " decoded";
        } catch (const RetentionPolicy::Failure &failure) {
            EXPECT_EQ(failure.description(), keys);
        }
    }
}

class PruneTest : public ItemRepositoryFixture {
protected:
    ClipboardItem captureCreated(const QString &text, const QDateTime &createdAt, ContentType type = ContentType::Text) const
    {
        ClipboardItem item = clip(text, type);
        item.createdAt = item.updatedAt = Timestamp::fromDateTime(createdAt);
        return items.capture(item);
    }
};

// Six clips with pinned ones kept and uncounted: the newest three texts stay, the image and "old
// text" go, and only the image had a blob, so its name alone comes back.
TEST_F(PruneTest, ItemCountKeepsTheNewestUnpinnedAndReturnsPrunedBlobNames)
{
    const ClipboardItem pinnedOld = capture(u"pinned"_qs);
    items.setPinned(true, pinnedOld.id);
    const ClipboardItem oldImage = capture(u"png"_qs, ContentType::Image);
    ClipboardItem oldText = clip(u"old text"_qs);
    oldText.dirty = true;
    oldText = items.capture(oldText);
    for (const char *text : {"three", "four", "five"})
        capture(QString::fromUtf8(text));

    EXPECT_EQ(items.prune(RetentionPolicy::itemCount(3)), QStringList{*oldImage.blobPath});

    const ClipboardItem image = stored(oldImage.id);
    EXPECT_TRUE(image.isDeleted());
    EXPECT_EQ(image.blobPath, std::nullopt);
    EXPECT_EQ(image.text, std::nullopt);
    // A clean clip stays clean when pruned, while the dirty "old text" stays dirty and gets a
    // deletedAt equal to its updatedAt.
    EXPECT_FALSE(image.dirty) << "an already pushed clip stays clean";
    EXPECT_TRUE(stored(oldText.id).isDeleted() && stored(oldText.id).dirty);
    EXPECT_EQ(stored(oldText.id).deletedAt, stored(oldText.id).updatedAt);
    EXPECT_FALSE(stored(pinnedOld.id).isDeleted());
    // The pinned clip and the three newest texts remain counted.
    EXPECT_EQ(items.count(), 4);
    EXPECT_TRUE(items.prune(RetentionPolicy::itemCount(3)).isEmpty());
}

// Issue 2: a hand-edited settings file must never wipe the history.
TEST_F(PruneTest, OnlySensiblePoliciesPrune)
{
    // Each row gives a policy and the clips expected after it. Capturing "a" and "b" again in
    // every row adds no rows, so the pinned clip plus those two stay at three until itemCount(0)
    // leaves only the pinned one; the huge day counts drop nothing.
    const std::pair<RetentionPolicy, qint64> rows[] = {
        {RetentionPolicy::unlimited(), 3},
        {RetentionPolicy::itemCount(-1), 3},
        {RetentionPolicy::days(-1), 3},
        {RetentionPolicy::days(std::numeric_limits<qint64>::max() / 2), 3},
        {RetentionPolicy::days(4'000'000), 3},
        {RetentionPolicy::itemCount(0), 1},
    };
    const ClipboardItem pinned = capture(u"pinned"_qs);
    items.setPinned(true, pinned.id);
    for (const auto &[policy, survivors] : rows) {
        SCOPED_TRACE(policy.toJson().toStdString());
        capture(u"a"_qs);
        capture(u"b"_qs);
        items.prune(policy);
        EXPECT_EQ(items.count(), survivors);
    }
}

// Capturing "40 days" again with a creation time of now keeps the earlier clip's id alive, so the
// cutoff judges it by the new time.
TEST_F(PruneTest, DaysPrunesClipsCreatedBeforeTheCutoffAndACopyRestartsTheAge)
{
    const QDateTime now = QDateTime::currentDateTime();
    const ClipboardItem older = captureCreated(u"31 days"_qs, now.addDays(-31));
    const ClipboardItem younger = captureCreated(u"29 days"_qs, now.addDays(-29));
    const ClipboardItem copiedAgain = captureCreated(u"40 days"_qs, now.addDays(-40));
    captureCreated(u"40 days"_qs, now);

    items.prune(RetentionPolicy::days(30));

    EXPECT_TRUE(stored(older.id).isDeleted());
    EXPECT_FALSE(stored(younger.id).isDeleted());
    EXPECT_FALSE(stored(copiedAgain.id).isDeleted());
}

// Issue 17: a clip moved to a pinboard was pruned. Filed clips are kept like pinned ones
// and do not count towards the limit, on every path that prunes; a clip whose pinboard
// was deleted elsewhere (its row still names it) is loose again.
TEST_F(PruneTest, ClipsFiledInAPinboardAreKeptAndDoNotCount)
{
    using Run = std::function<void(const ItemRepository &, const RetentionPolicy &)>;
    // Both prune paths must keep and drop the same clips for each policy.
    const std::pair<const char *, Run> paths[] = {
        {"one run", [](const ItemRepository &repo, const RetentionPolicy &policy) { repo.prune(policy); }},
        {"batches of one",
         [](const ItemRepository &repo, const RetentionPolicy &policy) {
             repo.pruneInBatches(policy, {.clips = 1}, [] { return true; }, [](const ItemRepository::PruneBatch &) {});
         }},
    };
    for (const RetentionPolicy &policy : {RetentionPolicy::itemCount(2), RetentionPolicy::days(30)}) {
        for (const auto &[name, run] : paths) {
            SCOPED_TRACE(policy.toJson().toStdString() + " " + name);
            // A fresh in-memory database for each policy and path, so no run sees another's
            // deletions.
            const AppDatabase db = AppDatabase::inMemory();
            const ItemRepository repo = db.items();
            const Folder snippets = db.folders().create(u"Snippets"_qs);
            const Folder gone = db.folders().create(u"Gone"_qs);
            const auto filedIn = [&](const QString &text, ContentType type, const QString &folder) {
                const ClipboardItem item = repo.capture(clip(text, type));
                return *repo.move(item.id, folder);
            };
            const ClipboardItem filed = filedIn(u"filed image"_qs, ContentType::Image, snippets.id);
            const ClipboardItem orphan = filedIn(u"orphan"_qs, ContentType::Text, gone.id);
            // Deletes the folder straight in SQL, so the orphan's row still names a folder that is
            // gone.
            db.writer().write([&](Connection &c) {
                c.execute(QStringLiteral("UPDATE folder SET deletedAt = updatedAt WHERE id = ?"), gone.id);
            });
            for (const char *text : {"a", "b", "c"})
                repo.capture(clip(QString::fromUtf8(text)));
            // Makes sure the run has something to drop, so the checks after it mean something.
            ASSERT_TRUE(repo.anythingToPrune(policy));

            run(repo, policy);

            EXPECT_FALSE(repo.item(filed.id)->isDeleted());
            EXPECT_EQ(repo.item(filed.id)->blobPath, filed.blobPath);
            EXPECT_TRUE(repo.item(orphan.id)->isDeleted());
            // Every 2024 clip is past 30 days; two loose clips stay under the count.
            EXPECT_EQ(repo.count(), policy.kind() == RetentionPolicy::Kind::days ? 1 : 3);
            // After either path, anythingToPrune agrees that nothing is left to drop.
            EXPECT_FALSE(repo.anythingToPrune(policy));
        }
    }
}

// Issue 2: stock SQLite builds used to stop at 999 bound values per statement.
TEST(PruneChunks, LongIdListsAreBoundInChunks)
{
    // Each connection is held to 999 bound values, so a single statement binding all 1200 ids
    // could not run.
    DatabaseConfiguration configuration;
    configuration.prepareConnection = [](Connection &connection) {
        sqlite3_limit(connection.handle(), SQLITE_LIMIT_VARIABLE_NUMBER, 999);
    };
    const AppDatabase database(DatabaseQueue::openInMemory(configuration));
    const ItemRepository items = database.items();
    // Odd numbers are images, so 600 of the 1200 clips hold a blob.
    for (int i = 0; i < 1200; ++i) {
        ClipboardItem item = ItemRepositoryFixture::clip(QString::number(i), i % 2 ? ContentType::Image : ContentType::Text);
        items.capture(item);
    }
    // All 1200 go and exactly the 600 image blob names come back, more ids than one statement may
    // bind.
    EXPECT_EQ(items.prune(RetentionPolicy::itemCount(0)).size(), 600);
    EXPECT_EQ(items.count(), 0);
}

} // namespace
