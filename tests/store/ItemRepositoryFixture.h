/*
 * Gives store tests a fresh in-memory history per test and a builder for clips shaped as capture
 * receives them. clip is static, so tests that do not derive from the fixture build clips with it
 * too. The protected helpers read and write through this fixture's own database and items.
 */
#pragma once

#include "db/Connection.h"
#include "db/Statement.h"
#include "store/AppDatabase.h"
#include "store/ClipboardItem.h"
#include "store/ContentHasher.h"
#include "store/FolderRepository.h"
#include "store/ItemRepository.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>

// Readable failure messages for texts and lists of ids.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace ferrow::test {

// A fresh in-memory history per test and a builder for captured clips. Clips are dated
// in 2024 so every edit made "now" has a later updatedAt than the captured one.
class ItemRepositoryFixture : public ::testing::Test {
public:
    static constexpr Timestamp capturedAt = Timestamp::fromMSecsSinceEpoch(1709622489500); // 2024-03-05 07:08:09.500

    static ClipboardItem clip(const QString &text, ContentType type = ContentType::Text)
    {
        // Each call draws a new random id, so two clips of the same text are distinct rows with
        // equal content hashes.
        ClipboardItem item(QUuid::createUuid().toString(QUuid::WithoutBraces), 0, type, text, std::nullopt, std::nullopt,
                           ContentHasher::hash(text), text.toUtf8().size(), false, std::nullopt, std::nullopt,
                           std::nullopt, capturedAt, capturedAt, std::nullopt, false);
        // Images carry no text, only a blob file name. File lists hash "files:" plus the text, so
        // a file list and a plain text of the same string get different hashes.
        if (type == ContentType::Image) {
            item.text.reset();
            item.blobPath = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u".png";
        } else if (type == ContentType::RichText) {
            item.blobPath = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u".rtf";
        } else if (type == ContentType::FileList) {
            item.filePaths = QStringList{text};
            item.contentHash = ContentHasher::hash(QString(u"files:" + text));
        }
        return item;
    }

    static QStringList ids(const QList<ClipboardItem> &list)
    {
        QStringList result;
        for (const auto &item : list)
            result << item.id;
        return result;
    }

protected:
    ClipboardItem capture(const QString &text, ContentType type = ContentType::Text) const
    {
        return items.capture(clip(text, type));
    }

    ClipboardItem stored(const QString &id) const
    {
        const auto row = items.item(id);
        // A missing row fails the test yet returns a default item, so the calling test goes on and
        // reports further mismatches.
        EXPECT_TRUE(row) << "no row " << id.toStdString();
        return row.value_or(ClipboardItem());
    }

    qint64 scalar(const QString &sql) const
    {
        // Takes the first column of the first row, for one-number queries such as a count.
        return database.writer().read([&](Connection &db) {
            Statement statement(db, sql);
            statement.step();
            return statement.integer(0);
        });
    }

    void execute(const QString &sql) const
    {
        database.writer().write([&](Connection &db) { db.executeScript(sql); });
    }

    // Members initialise in declaration order, and items and folders come from database, so
    // database must stay declared first.
    AppDatabase database = AppDatabase::inMemory();
    ItemRepository items = database.items();
    FolderRepository folders = database.folders();
};

} // namespace ferrow::test
