#pragma once

#include "ItemRepositoryFixture.h"

#include "db/DatabasePool.h"
#include "db/FreePages.h"
#include "support/FullTextIndexCheck.h"

#include <QDir>
#include <QStringList>

#include <random>

namespace ferrow::test {

// An older history file, and what the tests of its rebuild check of a history.

inline const QString kEverything = QStringLiteral("SELECT group_concat(r || ' ' || id || ' ' || coalesce(text, '-'), ';')"
                                                  " FROM (SELECT rowid AS r, id, text FROM item ORDER BY rowid)");

inline QString everything(Connection &db)
{
    Statement statement(db, kEverything);
    statement.step();
    return statement.text(0);
}

// A history in a file of an earlier version: write-ahead logging was switched on before
// any table, which fixed the file in the mode that never gives pages back. Pruned, and with
// rows gone for good that leave gaps a renumbering copy would close.
inline QString olderHistory(const QString &folder)
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(AppDatabase::fileName);
    Connection(path, Connection::Access::ReadWrite, {}).executeScript(QStringLiteral("PRAGMA journal_mode = WAL"));
    const AppDatabase database(DatabasePool::open(path)); // as earlier versions opened it
    const ItemRepository items = database.items();
    std::mt19937 random(28);
    for (int i = 0; i < 300; ++i) {
        QString text = QStringLiteral("clip%1").arg(i);
        for (int word = 0; word < (i % 50 == 0 ? 2000 : 8); ++word)
            text += QStringLiteral(" w%1").arg(random() % 3000);
        items.capture(ItemRepositoryFixture::clip(text));
    }
    items.prune(RetentionPolicy::itemCount(100));
    database.writer().write([](Connection &db) { db.execute(QStringLiteral("DELETE FROM item WHERE rowid % 7 = 0")); });
    EXPECT_FALSE(database.writer().read([](Connection &db) { return FreePages::canGiveBack(db); }));
    return database.writer().read([](Connection &db) { return everything(db); });
}

inline bool givesBack(const AppDatabase &database)
{
    return database.writer().read([](Connection &db) { return FreePages::canGiveBack(db); });
}

inline QStringList leftovers(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.rebuild*")}, QDir::Files);
}

// What every test checks of a history opened after a rebuild, whole or cut short.
inline void expectTheSameHistory(const AppDatabase &database, const QString &before)
{
    database.writer().write([&](Connection &db) {
        EXPECT_EQ(everything(db), before) << "every clip, with its rowid and its text";
        expectIndexMatchesClips(db);
    });
    EXPECT_EQ(ItemRepositoryFixture::ids(database.items().search(QStringLiteral("clip250"), 10)).size(), 1);
}

} // namespace ferrow::test
