#include "Migrations.h"

#include "ContentHasher.h"
#include "DuplicateMerge.h"

#include <utility>
#include <vector>

namespace ferrow::Migrations {

namespace {

// The full-text rows are linked to their clips by rowid, not by itemId: itemId is an
// UNINDEXED column, so "WHERE itemId = old.id" scans the whole index for every changed
// clip (clearing 10,000 clips took ~24 s that way). Two consequences hold everywhere:
// `item` is never VACUUMed (it may renumber rowids) and never written with INSERT OR
// REPLACE (a replace gives the clip a new rowid behind the triggers' back).
// item_fts holds only the index; its columns are read through item_fts_source, so the
// text is not stored twice and itemId always follows item.id. The index cannot look up
// what it once indexed, so the triggers hand it the old values to un-index, exactly as
// they were indexed. columnsize=0 leaves a row without text (every tombstone) with nothing
// in the index at all; nothing reads the per-row sizes it would keep (search orders by
// rowid, never by rank). A text "changed" to the same value is left alone.
// item_on_sequence_alone serves the next sequence of every capture, max(sequence) over
// tombstones too, which item_on_sequence (deletedAt first) can only answer by a full scan.
// prefix='1 2 3' serves the short prefix queries of search-as-you-type from an index;
// it changes no result.
void v1(Connection &db)
{
    db.executeScript(QStringLiteral(R"(
CREATE TABLE folder (
    id TEXT NOT NULL PRIMARY KEY,
    name TEXT NOT NULL,
    sortOrder INTEGER NOT NULL DEFAULT 0,
    createdAt DATETIME NOT NULL,
    updatedAt DATETIME NOT NULL,
    deletedAt DATETIME
);
CREATE TABLE item (
    id TEXT NOT NULL PRIMARY KEY,
    sequence INTEGER NOT NULL DEFAULT 0,
    contentType TEXT NOT NULL,
    text TEXT,
    blobPath TEXT,
    filePaths TEXT,
    contentHash TEXT NOT NULL,
    byteSize INTEGER NOT NULL DEFAULT 0,
    pinned BOOLEAN NOT NULL DEFAULT 0,
    folderID TEXT REFERENCES folder(id) ON DELETE SET NULL,
    sourceAppBundleID TEXT,
    sourceAppName TEXT,
    createdAt DATETIME NOT NULL,
    updatedAt DATETIME NOT NULL,
    deletedAt DATETIME
);
CREATE INDEX item_on_sequence ON item(deletedAt, sequence);
CREATE INDEX item_on_contentHash ON item(contentHash);
CREATE INDEX item_on_folderID ON item(folderID);
CREATE INDEX item_on_sequence_alone ON item(sequence);
CREATE VIEW item_fts_source AS
    SELECT rowid, id AS itemId, coalesce(text, '') AS text FROM item;
CREATE VIRTUAL TABLE item_fts USING fts5(
    itemId UNINDEXED,
    text,
    tokenize = 'unicode61 remove_diacritics 2',
    prefix = '1 2 3',
    content = 'item_fts_source',
    content_rowid = 'rowid',
    columnsize = 0
);
CREATE TRIGGER item_fts_insert AFTER INSERT ON item BEGIN
    INSERT INTO item_fts(rowid, itemId, text)
    VALUES (new.rowid, new.id, coalesce(new.text, ''));
END;
CREATE TRIGGER item_fts_delete AFTER DELETE ON item BEGIN
    INSERT INTO item_fts(item_fts, rowid, itemId, text)
    VALUES ('delete', old.rowid, old.id, coalesce(old.text, ''));
END;
CREATE TRIGGER item_fts_update AFTER UPDATE OF text ON item
WHEN old.text IS NOT new.text BEGIN
    INSERT INTO item_fts(item_fts, rowid, itemId, text)
    VALUES ('delete', old.rowid, old.id, coalesce(old.text, ''));
    INSERT INTO item_fts(rowid, itemId, text)
    VALUES (new.rowid, new.id, coalesce(new.text, ''));
END;
)"));
}

void v2Sync(Connection &db)
{
    db.executeScript(QStringLiteral(R"(
ALTER TABLE item ADD COLUMN dirty BOOLEAN NOT NULL DEFAULT 1;
CREATE INDEX item_on_dirty ON item(dirty);
CREATE TABLE syncState (
    id INTEGER PRIMARY KEY,
    lastPulledAt DATETIME,
    lastSyncedAt DATETIME
);
INSERT INTO syncState (id) VALUES (1);
)"));
}

void v3NormalizeIds(Connection &db)
{
    // The twin with the lower-case id goes; the row with upper-case letters survives and
    // takes the lower-case id below. The delete trigger removes the twin's index row, and
    // item_fts reads itemId from item, so the index needs no edit for the new ids.
    db.executeScript(QStringLiteral(R"(
DELETE FROM item WHERE id IN (
    SELECT twin.id
    FROM item AS original
    JOIN item AS twin ON twin.id = lower(original.id) AND twin.id <> original.id
);
UPDATE folder SET id = lower(id);
UPDATE item SET id = lower(id), folderID = lower(folderID);
ALTER TABLE syncState ADD COLUMN lastPulledCursor TEXT;
)"));
}

void v4LocalContentHash(Connection &db)
{
    std::vector<std::pair<QString, QString>> rows;
    {
        Statement select(db, QStringLiteral("SELECT id, text FROM item\n"
                                            "WHERE contentType IN ('text', 'richText') AND text IS NOT NULL"));
        while (select.step())
            rows.emplace_back(select.text(0), select.text(1)); // a non-text value fails the migration
    }
    Statement update(db, QStringLiteral("UPDATE item SET contentHash = ? WHERE id = ?"));
    for (const auto &[id, text] : rows) {
        update.reset();
        update.bindAll(ContentHasher::hash(text), id);
        update.run();
    }
    DuplicateMerge::collapseDuplicates(db, std::nullopt);
}

void v5PinboardSync(Connection &db)
{
    db.executeScript(QStringLiteral(R"(
ALTER TABLE folder ADD COLUMN dirty BOOLEAN NOT NULL DEFAULT 1;
ALTER TABLE syncState ADD COLUMN lastFolderCursor TEXT;
UPDATE item SET dirty = 1
WHERE contentType IN ('text', 'richText')
  AND (folderID IS NOT NULL OR pinned = 1 OR deletedAt IS NOT NULL);
)"));
}


// SQLite stores a row's columns in table order, and a text too large for its page runs
// on through a chain of overflow pages. A column after it is reached only by walking that
// chain: reading the sequence, dates or pin of a 1 MB clip read the whole megabyte, for
// every such clip the recent list, retention or sync touched. The table is rebuilt with
// the two columns that can be large last; rowids stay, so the full-text index stays valid.
// item_on_sequence now also holds what retention and the recent list ask of the newest
// clips after every copy (pin, pinboard, sync flag, update time, id), so both read the
// index alone instead of a row per clip.
void v6LargeColumnsLast(Connection &db)
{
    db.executeScript(QStringLiteral(R"(
DROP VIEW item_fts_source;
CREATE TABLE item_rebuilt (
    id TEXT NOT NULL PRIMARY KEY,
    sequence INTEGER NOT NULL DEFAULT 0,
    contentType TEXT NOT NULL,
    blobPath TEXT,
    contentHash TEXT NOT NULL,
    byteSize INTEGER NOT NULL DEFAULT 0,
    pinned BOOLEAN NOT NULL DEFAULT 0,
    folderID TEXT REFERENCES folder(id) ON DELETE SET NULL,
    sourceAppBundleID TEXT,
    sourceAppName TEXT,
    createdAt DATETIME NOT NULL,
    updatedAt DATETIME NOT NULL,
    deletedAt DATETIME,
    dirty BOOLEAN NOT NULL DEFAULT 1,
    filePaths TEXT,
    text TEXT
);
INSERT INTO item_rebuilt (rowid, id, sequence, contentType, blobPath, contentHash, byteSize, pinned, folderID,
                          sourceAppBundleID, sourceAppName, createdAt, updatedAt, deletedAt, dirty, filePaths, text)
SELECT rowid, id, sequence, contentType, blobPath, contentHash, byteSize, pinned, folderID,
       sourceAppBundleID, sourceAppName, createdAt, updatedAt, deletedAt, dirty, filePaths, text
FROM item;
DROP TABLE item;
ALTER TABLE item_rebuilt RENAME TO item;
CREATE INDEX item_on_sequence ON item(deletedAt, sequence, pinned, folderID, dirty, updatedAt, id);
CREATE INDEX item_on_contentHash ON item(contentHash);
CREATE INDEX item_on_folderID ON item(folderID);
CREATE INDEX item_on_sequence_alone ON item(sequence);
CREATE INDEX item_on_dirty ON item(dirty);
CREATE VIEW item_fts_source AS
    SELECT rowid, id AS itemId, coalesce(text, '') AS text FROM item;
CREATE TRIGGER item_fts_insert AFTER INSERT ON item BEGIN
    INSERT INTO item_fts(rowid, itemId, text)
    VALUES (new.rowid, new.id, coalesce(new.text, ''));
END;
CREATE TRIGGER item_fts_delete AFTER DELETE ON item BEGIN
    INSERT INTO item_fts(item_fts, rowid, itemId, text)
    VALUES ('delete', old.rowid, old.id, coalesce(old.text, ''));
END;
CREATE TRIGGER item_fts_update AFTER UPDATE OF text ON item
WHEN old.text IS NOT new.text BEGIN
    INSERT INTO item_fts(item_fts, rowid, itemId, text)
    VALUES ('delete', old.rowid, old.id, coalesce(old.text, ''));
    INSERT INTO item_fts(rowid, itemId, text)
    VALUES (new.rowid, new.id, coalesce(new.text, ''));
END;
)"));
}

} // namespace

DatabaseMigrator migrator()
{
    DatabaseMigrator migrator;
    migrator.registerMigration(QStringLiteral("v1"), v1);
    migrator.registerMigration(QStringLiteral("v2_sync"), v2Sync);
    migrator.registerMigration(QStringLiteral("v3_normalize_ids"), v3NormalizeIds);
    migrator.registerMigration(QStringLiteral("v4_local_content_hash"), v4LocalContentHash);
    migrator.registerMigration(QStringLiteral("v5_pinboard_sync"), v5PinboardSync);
    migrator.registerMigration(QStringLiteral("v6_large_columns_last"), v6LargeColumnsLast);
    return migrator;
}

} // namespace ferrow::Migrations
