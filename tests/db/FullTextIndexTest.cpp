#include "ClipRows.h"

#include "store/AppDatabase.h"
#include "support/FullTextIndexCheck.h"

#include <gtest/gtest.h>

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

} // namespace
