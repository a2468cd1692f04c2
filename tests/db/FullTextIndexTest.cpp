#include "ClipRows.h"

#include "store/AppDatabase.h"
#include "store/FullTextIndex.h"
#include "support/FullTextIndexCheck.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <utility>

using namespace ferrow;
using namespace ferrow::test;

namespace {

// Every clip reads as exactly one index row, on its rowid, with its id and its text (empty
// for NULL), and the index holds exactly the terms of those texts.
void expectIndexInStep(Connection &c)
{
    expectIndexMatchesClips(c);
    const qint64 items = scalar(c, QStringLiteral("SELECT count(*) FROM item"));
    EXPECT_EQ(scalar(c, QStringLiteral("SELECT count(*) FROM item_fts")), items);
    EXPECT_EQ(scalar(c, QStringLiteral("SELECT count(*) FROM item JOIN item_fts ON item_fts.rowid = item.rowid "
                                       "WHERE item_fts.itemId = item.id AND item_fts.text = coalesce(item.text, '')")),
              items);
}

QStringList matches(Connection &c, const QString &query)
{
    QStringList ids;
    Statement s(c, QStringLiteral("SELECT item.id FROM item_fts JOIN item ON item.rowid = item_fts.rowid "
                                  "WHERE item_fts MATCH ? ORDER BY item_fts.rowid DESC"));
    s.bind(1, query);
    while (s.step())
        ids.append(s.text(0));
    return ids;
}

TEST(FullTextIndexTest, StaysInStepWithClipsThroughBulkEdits)
{
    AppDatabase db = AppDatabase::inMemory();
    db.writer().write([](Connection &c) {
        for (int i = 0; i < 300; ++i)
            insertClip(c, {.id = QStringLiteral("clip-%1").arg(i), .text = QStringLiteral("word%1 common").arg(i % 7),
                           .contentHash = QString::number(i), .sequence = i, .nullText = i % 50 == 0});
        expectIndexInStep(c);
        // Soft delete of a third, hard delete of another third, ids rewritten, text edited
        // and set again to the same value.
        c.execute(QStringLiteral("UPDATE item SET text = NULL, deletedAt = '2024-01-02 00:00:00.000' "
                                 "WHERE sequence % 3 = 0"));
        c.execute(QStringLiteral("DELETE FROM item WHERE sequence % 3 = 1"));
        c.execute(QStringLiteral("UPDATE item SET text = 'edited ' || text WHERE sequence % 5 = 2"));
        c.execute(QStringLiteral("UPDATE item SET id = upper(id), pinned = 1"));
        c.execute(QStringLiteral("UPDATE item SET text = text"));
        expectIndexInStep(c);
    });
}

TEST(FullTextIndexTest, SoftDeletedAndTextlessClipsKeepAnEmptyIndexRow)
{
    AppDatabase db = AppDatabase::inMemory();
    db.writer().write([](Connection &c) {
        insertClip(c, {.id = QStringLiteral("a"), .text = QStringLiteral("café crème")});
        insertClip(c, {.id = QStringLiteral("b"), .nullText = true});
        EXPECT_EQ(matches(c, QStringLiteral("\"cafe\"")), QStringList{QStringLiteral("a")}); // accents folded
        c.execute(QStringLiteral("UPDATE item SET text = NULL WHERE id = 'a'"));
        EXPECT_TRUE(matches(c, QStringLiteral("\"cafe\"")).isEmpty());
        EXPECT_EQ(scalar(c, QStringLiteral("SELECT count(*) FROM item_fts WHERE text = ''")), 2);
    });
}

// Issue 24: taking text out of the index only added entries that cancel its old ones, so
// under steady pruning the index grew without end. A merge drops both.
TEST(FullTextIndexTest, MergingInStepsDropsTheEntriesOfTextTakenOut)
{
    AppDatabase db = AppDatabase::inMemory();
    for (int batch = 0; batch < 8; ++batch) { // one index segment per commit
        db.writer().write([&](Connection &c) {
            for (int i = batch * 50; i < (batch + 1) * 50; ++i)
                insertClip(c, {.id = QStringLiteral("clip-%1").arg(i),
                               .text = QStringLiteral("unique%1 shared words of clip number %1 ").arg(i).repeated(20),
                               .contentHash = QString::number(i), .sequence = i});
        });
    }
    db.writer().write([](Connection &c) { c.execute(QStringLiteral("UPDATE item SET text = NULL WHERE sequence % 4 <> 0")); });
    const auto indexBytes = [&] {
        return db.writer().read([](Connection &c) { return scalar(c, QStringLiteral("SELECT sum(length(block)) FROM item_fts_data")); });
    };
    const qint64 before = indexBytes();

    int steps = 0;
    for (bool start = true; db.writer().write([&](Connection &c) { return FullTextIndex::mergeStep(c, 4, start); });
         start = false)
        ++steps;
    EXPECT_GT(steps, 1) << "merged in steps";
    EXPECT_LT(indexBytes() * 2, before) << "three quarters of the text went";
    EXPECT_FALSE(db.writer().write([](Connection &c) { return FullTextIndex::mergeStep(c, 4, true); }))
        << "nothing left to merge";
    db.writer().write([](Connection &c) {
        expectIndexInStep(c);
        EXPECT_EQ(matches(c, QStringLiteral("\"unique8\"")), QStringList{QStringLiteral("clip-8")});
        EXPECT_TRUE(matches(c, QStringLiteral("\"unique9\"")).isEmpty());
    });
}

// The index finds clips by rowid, and `item` has no INTEGER PRIMARY KEY, so a copy of the
// history (the one-time rebuild's VACUUM INTO) may renumber its rows. Either way the copy's
// index fits its clips, in one segment: built afresh when a rowid moved, merged otherwise.
TEST(FullTextIndexTest, ACopysIndexFitsItsClipsAlsoWhenTheCopyRenumberedThem)
{
    const std::pair<const char *, QString> edits[] = {
        {"kept", QString()},
        {"renumbered", QStringLiteral("UPDATE copy.item SET rowid = rowid + 1000 WHERE sequence % 2 = 0")},
    };
    for (const auto &[name, edit] : edits) {
        SCOPED_TRACE(name);
        TempDir dir;
        const QString copyPath = dir.filePath(QStringLiteral("copy.sqlite"));
        {
            AppDatabase db = AppDatabase::onDisk(dir.path());
            for (int i = 0; i < 60; ++i) // one write each: an index of many segments
                db.writer().write([&](Connection &c) {
                    insertClip(c, {.id = QStringLiteral("clip-%1").arg(i, 2, 10, QLatin1Char('0')),
                                   .text = QStringLiteral("word%1 common").arg(i), .contentHash = QString::number(i),
                                   .sequence = i});
                });
            db.writer().write([](Connection &c) { c.execute(QStringLiteral("DELETE FROM item WHERE sequence % 3 = 1")); });
            db.writer().writeWithoutTransaction([&, &edit = edit](Connection &c) {
                c.execute(QStringLiteral("VACUUM INTO ?"), copyPath);
                c.execute(QStringLiteral("ATTACH ? AS copy"), copyPath);
                if (!edit.isEmpty())
                    c.executeScript(edit);
                FullTextIndex::settleCopy(c, QStringLiteral("copy"));
                c.executeScript(QStringLiteral("DETACH copy"));
            });
        }
        Connection copy(copyPath, Connection::Access::ReadWrite, {});
        expectIndexInStep(copy);
        EXPECT_EQ(matches(copy, QStringLiteral("\"word12\"")), QStringList{QStringLiteral("clip-12")});
        EXPECT_EQ(scalar(copy, QStringLiteral("SELECT count(DISTINCT segid) FROM item_fts_idx")), 1);
    }
}

} // namespace
