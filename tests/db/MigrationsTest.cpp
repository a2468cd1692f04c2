/*
 * Checks the migration chain on databases left at an earlier step. The fixture migrates a fresh
 * pool up to a named migration, writes rows in the layout of that time, and then constructs
 * AppDatabase on the same pool, which runs the migrations that remain. The tests check that only
 * later migrations run and that an unknown identifier does not stop the open. They check what v3
 * to v6 do to the data: lower-cased ids, locally computed hashes with live duplicates merged,
 * dirty flags, and rows that keep their rowids and index entries. They also check that a failing
 * migration throws and leaves the file as the previous step left it.
 */
#include "ClipRows.h"
#include "Backends.h"

#include "db/DatabaseError.h"
#include "store/AppDatabase.h"
#include "store/Migrations.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace ferrow;
using namespace ferrow::test;

namespace {

// Lower-case hex SHA-256 of the UTF-8 bytes, used as the expected hash of a clip's text after v4.
QString sha256(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// A database left by an older build: migrated up to `upTo`, then given rows in the form
// of that time; the test then opens it as the application does.
class MigrationsTest : public ::testing::Test {
protected:
    // Runs every migration up to and including upTo, then writes the given rows in one write.
    // AppDatabase later runs only the migrations after upTo.
    void legacy(const QString &upTo, const std::function<void(Connection &)> &rows)
    {
        Migrations::migrator().migrate(*pool, upTo);
        pool->write(rows);
    }

    // Runs body in a read and returns its result.
    template<typename T>
    T query(const std::function<T(Connection &)> &body)
    {
        return pool->read(body);
    }

    // Returns the first column of every row as text, with SQL NULL shown as the string "NULL".
    QStringList strings(const QString &sql)
    {
        return pool->read([&](Connection &c) {
            QStringList values;
            Statement s(c, sql);
            while (s.step())
                values.append(s.isNull(0) ? QStringLiteral("NULL") : s.text(0));
            return values;
        });
    }

    PoolBackend backend;
    // Initialised after backend because members are built in declaration order.
    std::shared_ptr<DatabaseWriter> pool = backend.open();
};

TEST_F(MigrationsTest, AFileAtV2RunsOnlyTheLaterOnes)
{
    // lastPulledAt is changed after v2 has already inserted its row.
    legacy(QStringLiteral("v2_sync"), [](Connection &c) {
        c.execute(QStringLiteral("UPDATE syncState SET lastPulledAt = '2024-01-01 00:00:00.000'"));
    });
    AppDatabase db(pool);
    EXPECT_EQ(strings(QStringLiteral("SELECT lastPulledAt FROM syncState")),
              QStringList{QStringLiteral("2024-01-01 00:00:00.000")}); // v2's insert did not run again
    // Each known identifier appears exactly once, from v1 through v6.
    EXPECT_EQ(strings(QStringLiteral("SELECT identifier FROM schema_migrations ORDER BY identifier")),
              (QStringList{QStringLiteral("v1"), QStringLiteral("v2_sync"), QStringLiteral("v3_normalize_ids"),
                           QStringLiteral("v4_local_content_hash"), QStringLiteral("v5_pinboard_sync"),
                           QStringLiteral("v6_large_columns_last")}));
}

TEST_F(MigrationsTest, AnIdentifierThisBuildDoesNotKnowIsIgnored)
{
    // Without a target, every known migration runs.
    Migrations::migrator().migrate(*pool);
    pool->write([](Connection &c) {
        // Records an identifier that this build has no migration for.
        c.execute(QStringLiteral("INSERT INTO schema_migrations VALUES ('v6_from_the_future')"));
    });
    EXPECT_NO_THROW(AppDatabase db(pool));
}

TEST_F(MigrationsTest, V3KeepsTheUpperCaseTwinWithALowerCaseIdEverywhere)
{
    // The upper-case clip, and below it a lower-case twin with the same id once folded.
    const QString upper = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000ABCD");
    const QString board = QStringLiteral("BBBBBBBB-0000-4000-8000-00000000ABCD");
    legacy(QStringLiteral("v2_sync"), [&](Connection &c) {
        insertFolder(c, board);
        // The upper-case clip sits in the upper-case folder, so both ids are folded.
        insertClip(c, {.id = upper, .text = QStringLiteral("kept"), .folderID = board});
        insertClip(c, {.id = upper.toLower(), .text = QStringLiteral("twin")});
    });
    AppDatabase db(pool);
    // One row remains: the upper-case clip's text, under the lower-cased id, in the lower-cased
    // folder; the twin is dropped.
    EXPECT_EQ(strings(QStringLiteral("SELECT id || ' ' || text || ' ' || folderID FROM item")),
              QStringList{upper.toLower() + QStringLiteral(" kept ") + board.toLower()});
    // The folder's id is lower-cased too.
    EXPECT_EQ(strings(QStringLiteral("SELECT id FROM folder")), QStringList{board.toLower()});
    // The index row follows the surviving clip's new id and text.
    EXPECT_EQ(strings(QStringLiteral("SELECT itemId || ' ' || text FROM item_fts")),
              QStringList{upper.toLower() + QStringLiteral(" kept")});
}

TEST_F(MigrationsTest, AFailingMigrationLeavesTheDatabaseAsThePreviousOneLeftIt)
{
    // Two pinboard ids that become equal when lower-cased: v3 cannot proceed.
    legacy(QStringLiteral("v2_sync"), [](Connection &c) {
        // "ABC" and "abc" collide on a unique id once lower-cased.
        insertFolder(c, QStringLiteral("ABC"));
        insertFolder(c, QStringLiteral("abc"));
        insertClip(c, {.id = QStringLiteral("CLIP")});
    });
    try {
        // Opening runs v3, which fails on the collision.
        AppDatabase db(pool);
        FAIL() << "opened";
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.resultCode(), SQLITE_CONSTRAINT);
    }
    // v3 is not recorded as done.
    EXPECT_EQ(strings(QStringLiteral("SELECT identifier FROM schema_migrations ORDER BY identifier")),
              (QStringList{QStringLiteral("v1"), QStringLiteral("v2_sync")}));
    // Both folders keep their original case, so all of v3's changes were undone.
    EXPECT_EQ(strings(QStringLiteral("SELECT id FROM folder ORDER BY id")),
              (QStringList{QStringLiteral("ABC"), QStringLiteral("abc")}));
    EXPECT_EQ(strings(QStringLiteral("SELECT id FROM item")), QStringList{QStringLiteral("CLIP")});
}

TEST_F(MigrationsTest, V4HashesTextLocallyAndMergesLiveDuplicates)
{
    legacy(QStringLiteral("v3_normalize_ids"), [](Connection &c) {
        // Hashes from the old scheme differ per clip; v4 recomputes them from the text.
        insertClip(c, {.id = QStringLiteral("a"), .text = QStringLiteral("same"), .contentHash = QStringLiteral("h1"),
                       .sequence = 1});
        insertClip(c, {.id = QStringLiteral("b"), .text = QStringLiteral("same"), .contentHash = QStringLiteral("h2"),
                       .sequence = 5, .pinned = true});
        insertClip(c, {.id = QStringLiteral("c"), .text = QStringLiteral("same"), .contentType = QStringLiteral("richText"),
                       .contentHash = QStringLiteral("h3"), .sequence = 3});
        // An image with no text keeps its stored hash, as checked below.
        insertClip(c, {.id = QStringLiteral("d"), .contentType = QStringLiteral("image"),
                       .contentHash = QStringLiteral("png"), .nullText = true});
    });
    AppDatabase db(pool);
    // Both a and c get the hash of "same" whatever their content type.
    EXPECT_EQ(strings(QStringLiteral("SELECT contentHash FROM item WHERE id IN ('a', 'c') ORDER BY id")),
              (QStringList{sha256(QStringLiteral("same")), sha256(QStringLiteral("same"))}));
    EXPECT_EQ(strings(QStringLiteral("SELECT contentHash FROM item WHERE id = 'd'")), QStringList{QStringLiteral("png")});
    // a (smallest id) survives with b's pin and the larger sequence; b is a dirty tombstone
    // without text in a's old place; the rich-text clip is a group of its own.
    EXPECT_EQ(strings(QStringLiteral("SELECT id || ':' || sequence || ':' || pinned || ':' || dirty || ':' || "
                                     "(deletedAt IS NOT NULL) || ':' || coalesce(text, 'NULL') FROM item "
                                     "WHERE contentType IN ('text', 'richText') ORDER BY id")),
              (QStringList{QStringLiteral("a:5:1:1:0:same"), QStringLiteral("b:1:1:1:1:NULL"),
                           QStringLiteral("c:3:0:0:0:same")}));
}

TEST_F(MigrationsTest, V4FailsOnTextThatCannotBeRead)
{
    legacy(QStringLiteral("v3_normalize_ids"), [](Connection &c) {
        // The text column gets a blob literal whose bytes v4 cannot read as text.
        c.executeScript(QStringLiteral("INSERT INTO item (id, contentType, text, contentHash, createdAt, updatedAt) "
                                       "VALUES ('x', 'text', x'c328', 'h', '2024-01-01 00:00:00.000', "
                                       "'2024-01-01 00:00:00.000')"));
    });
    // Opening throws Failure, not a DatabaseError.
    EXPECT_THROW(AppDatabase db(pool), Failure);
    // The hash is unchanged, so v4's changes were rolled back.
    EXPECT_EQ(strings(QStringLiteral("SELECT contentHash FROM item")), QStringList{QStringLiteral("h")});
}

TEST_F(MigrationsTest, V5DirtiesTextClipsThatCarryPinsPinboardsOrDeletionsOnly)
{
    legacy(QStringLiteral("v4_local_content_hash"), [](Connection &c) {
        insertFolder(c, QStringLiteral("f"));
        insertClip(c, {.id = QStringLiteral("pinned-text"), .contentHash = QStringLiteral("1"), .pinned = true});
        insertClip(c, {.id = QStringLiteral("pinned-image"), .contentType = QStringLiteral("image"),
                       .contentHash = QStringLiteral("2"), .pinned = true, .nullText = true});
        insertClip(c, {.id = QStringLiteral("boarded-rich"), .contentType = QStringLiteral("richText"),
                       .contentHash = QStringLiteral("3"), .folderID = QStringLiteral("f")});
        insertClip(c, {.id = QStringLiteral("tombstone"), .contentHash = QStringLiteral("4"),
                       .deletedAt = QStringLiteral("2024-01-02 00:00:00.000"), .nullText = true});
        insertClip(c, {.id = QStringLiteral("plain"), .contentHash = QStringLiteral("5")});
    });
    AppDatabase db(pool);
    // Dirty rows are boarded-rich (in a folder), pinned-text, and tombstone; neither the pinned
    // image nor the plain clip is marked.
    EXPECT_EQ(strings(QStringLiteral("SELECT id FROM item WHERE dirty = 1 ORDER BY id")),
              (QStringList{QStringLiteral("boarded-rich"), QStringLiteral("pinned-text"), QStringLiteral("tombstone")}));
    // The folder is marked dirty too; the cast lets strings read the value as text.
    EXPECT_EQ(strings(QStringLiteral("SELECT CAST(dirty AS TEXT) FROM folder")), QStringList{QStringLiteral("1")});
}

TEST_F(MigrationsTest, V6KeepsEveryRowItsRowidAndItsPlaceInTheFullTextIndex)
{
    legacy(QStringLiteral("v5_pinboard_sync"), [](Connection &c) {
        insertFolder(c, QStringLiteral("f"));
        insertClip(c, {.id = QStringLiteral("a"), .text = QStringLiteral("alpha words"), .contentHash = QStringLiteral("1"),
                       .sequence = 7, .pinned = true, .folderID = QStringLiteral("f")});
        insertClip(c, {.id = QStringLiteral("b"), .contentType = QStringLiteral("fileURL"), .contentHash = QStringLiteral("2"),
                       .nullText = true});
        // A file path and a rowid of 40 give v6 a rowid it must keep.
        c.execute(QStringLiteral("UPDATE item SET filePaths = '[\"/x\"]', rowid = 40 WHERE id = 'b'"));
        insertClip(c, {.id = QStringLiteral("c"), .text = QStringLiteral("gamma"), .contentHash = QStringLiteral("3"),
                       .deletedAt = QStringLiteral("2024-01-02 00:00:00.000")});
    });
    // Joins every column and the rowid into one string per clip, so any changed value shows as a
    // difference.
    const QString everything = QStringLiteral(
        "SELECT rowid || '|' || id || '|' || sequence || '|' || contentType || '|' || coalesce(text, 'NULL') || '|' || "
        "coalesce(filePaths, 'NULL') || '|' || contentHash || '|' || pinned || '|' || coalesce(folderID, 'NULL') || '|' || "
        "coalesce(deletedAt, 'NULL') || '|' || dirty FROM item ORDER BY id");
    // Taken before AppDatabase runs v6.
    const QStringList before = strings(everything);
    AppDatabase db(pool);
    EXPECT_EQ(strings(everything), before);
    // The index still finds a by its old text.
    EXPECT_EQ(strings(QStringLiteral("SELECT itemId FROM item_fts WHERE item_fts MATCH 'alpha'")),
              QStringList{QStringLiteral("a")});
    // The triggers are back: an edit of the text moves the clip in the index.
    pool->write([](Connection &c) { c.execute(QStringLiteral("UPDATE item SET text = 'beta' WHERE id = 'a'")); });
    // After the edit, "alpha" no longer matches and "beta" finds a.
    EXPECT_TRUE(strings(QStringLiteral("SELECT itemId FROM item_fts WHERE item_fts MATCH 'alpha'")).isEmpty());
    EXPECT_EQ(strings(QStringLiteral("SELECT itemId FROM item_fts WHERE item_fts MATCH 'beta'")),
              QStringList{QStringLiteral("a")});
}

} // namespace
