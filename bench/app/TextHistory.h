#pragma once

#include "db/Connection.h"
#include "store/AppDatabase.h"
#include "store/ClipboardItem.h"
#include "store/ContentHasher.h"
#include "store/ItemRows.h"
#include "support/Timestamp.h"

#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>

namespace ferrow::bench {

// Writes a history of `count` text clips straight into the database in `folder`, in one
// transaction, as the application's benchmarks start from it: clip i (from 1, the oldest)
// holds textOf(i), has sequence and rowid i, and was copied i minutes after `start`.
inline void fillTextHistory(const QString &folder, int count, Timestamp start, const std::function<QString(int)> &textOf)
{
    AppDatabase database = AppDatabase::onDisk(folder);
    database.writer().write([&](Connection &db) {
        for (int i = 1; i <= count; ++i) {
            ClipboardItem item;
            item.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            item.sequence = i;
            item.text = textOf(i);
            item.contentHash = ContentHasher::hash(QStringView(*item.text));
            item.byteSize = item.text->toUtf8().size();
            item.createdAt = item.updatedAt = start + std::chrono::minutes(i);
            ItemRows::insert(db, item, i);
        }
    });
}

} // namespace ferrow::bench
