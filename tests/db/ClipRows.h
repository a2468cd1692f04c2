#pragma once

#include "db/Connection.h"

#include <QString>

#include <optional>

namespace ferrow::test {

// A clip row written with plain SQL, so schema and migration tests need nothing of the
// repositories. Fields default to a live, clean text clip.
struct ClipRow {
    QString id;
    QString text = QStringLiteral("hello");
    QString contentType = QStringLiteral("text");
    QString contentHash = QStringLiteral("hash");
    qint64 sequence = 1;
    bool pinned = false;
    std::optional<QString> folderID = std::nullopt;
    std::optional<QString> blobPath = std::nullopt;
    std::optional<QString> deletedAt = std::nullopt;
    bool dirty = false;
    bool nullText = false;
};

// Before "v2_sync" the table has no `dirty` column; withDirty = false leaves it out.
inline void insertClip(Connection &db, const ClipRow &row, bool withDirty = true)
{
    const QString columns = QStringLiteral("id, sequence, contentType, text, blobPath, contentHash, pinned, folderID, "
                                           "createdAt, updatedAt, deletedAt");
    const QString sql = withDirty
        ? QStringLiteral("INSERT INTO item (%1, dirty) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)").arg(columns)
        : QStringLiteral("INSERT INTO item (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)").arg(columns);
    Statement insert(db, sql);
    const QString when = QStringLiteral("2024-01-01 00:00:00.000");
    insert.bindAll(row.id, row.sequence, row.contentType,
                   row.nullText ? std::optional<QString>() : std::optional<QString>(row.text), row.blobPath,
                   row.contentHash, row.pinned, row.folderID, when, when, row.deletedAt);
    if (withDirty)
        insert.bind(12, row.dirty);
    insert.run();
}

inline void insertFolder(Connection &db, const QString &id)
{
    db.execute(QStringLiteral("INSERT INTO folder (id, name, createdAt, updatedAt) VALUES (?, 'Board', "
                              "'2024-01-01 00:00:00.000', '2024-01-01 00:00:00.000')"),
               id);
}

inline qint64 scalar(Connection &db, const QString &sql)
{
    Statement s(db, sql);
    s.step();
    return s.integer(0);
}

} // namespace ferrow::test
