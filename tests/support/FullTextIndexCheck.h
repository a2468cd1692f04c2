#pragma once

#include "db/Connection.h"
#include "db/Statement.h"

#include <QString>

#include <gtest/gtest.h>

namespace ferrow::test {

// item_fts keeps only an index and reads its columns from the clips, so comparing its
// columns with the clips proves nothing. Instead its index is compared, entry by entry
// (term, clip rowid, position), with a plain index built afresh from every clip's text
// with the same options. Run inside a write: it creates and drops temporary tables.
inline void expectIndexMatchesClips(Connection &db)
{
    db.executeScript(QStringLiteral(R"(
CREATE VIRTUAL TABLE temp.expected_fts USING fts5(
    itemId UNINDEXED, text, tokenize = 'unicode61 remove_diacritics 2', prefix = '1 2 3');
INSERT INTO temp.expected_fts(rowid, itemId, text) SELECT rowid, id, coalesce(text, '') FROM main.item;
CREATE VIRTUAL TABLE temp.expected_terms USING fts5vocab(temp, expected_fts, instance);
CREATE VIRTUAL TABLE temp.actual_terms USING fts5vocab(main, item_fts, instance);
)"));
    const auto count = [&](const QString &sql) {
        Statement statement(db, sql);
        statement.step();
        return statement.integer(0);
    };
    const QString entries = QStringLiteral("SELECT term, doc, col, offset FROM temp.%1");
    const qint64 expected = count(QStringLiteral("SELECT count(*) FROM temp.expected_terms"));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM temp.actual_terms")), expected);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM (%1 EXCEPT %2)")
                        .arg(entries.arg(u"actual_terms"), entries.arg(u"expected_terms"))),
              0)
        << "index entries no clip text gives";
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM (%1 EXCEPT %2)")
                        .arg(entries.arg(u"expected_terms"), entries.arg(u"actual_terms"))),
              0)
        << "clip text missing from the index";
    Statement check(db, QStringLiteral("INSERT INTO item_fts(item_fts) VALUES ('integrity-check')"));
    EXPECT_NO_THROW(check.run());
    // Every clip can be taken out of the index again, tombstones too: a row the index does
    // not count (one a bulk rebuild left out) drives its count of rows below zero, and the
    // index then reads as damaged.
    db.executeScript(QStringLiteral("SAVEPOINT unindex_every_clip"));
    EXPECT_NO_THROW({
        db.executeScript(QStringLiteral("DELETE FROM main.item"));
        Statement(db, QStringLiteral("INSERT INTO item_fts(item_fts) VALUES ('integrity-check')")).run();
    }) << "a clip the index does not count";
    db.executeScript(QStringLiteral("ROLLBACK TO unindex_every_clip; RELEASE unindex_every_clip"));
    db.executeScript(QStringLiteral("DROP TABLE temp.actual_terms; DROP TABLE temp.expected_terms;"
                                    " DROP TABLE temp.expected_fts;"));
}

} // namespace ferrow::test
