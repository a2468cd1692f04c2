#pragma once

#include "db/Statement.h"
#include "store/ClipboardItem.h"

#include <QList>
#include <QString>

#include <optional>

namespace ferrow {

class Connection;

// How a ClipboardItem maps to a row of table "item": all sixteen columns in field order,
// with the stored encodings (dates as UTC text, booleans 0/1, filePaths as JSON text,
// contentType as its raw text). Used inside the callable of one database access.
namespace ItemRows {

// "id, sequence, ..., dirty", optionally qualified with a table name ("item.id, ...").
// With `textInPlace`, that SQL stands where the text column would.
QString columns(QStringView table = {}, QStringView textInPlace = {});

// Reads the sixteen columns starting at `first`. Throws DecodingError on a NULL required
// column, an unknown content type or a filePaths text that is not a JSON array of strings.
ClipboardItem read(const Statement &statement, int first = 0);

// Binds the sixteen fields to parameters first..first+15.
void bind(Statement &statement, const ClipboardItem &item, int first = 1);

// Inserts the record; with a rowid the row takes that rowid (see ItemRepository on why
// the rowid order matters). Fails on an existing id, never replaces.
void insert(Connection &connection, const ClipboardItem &item, std::optional<qint64> rowid = {});

// Rewrites every column of the row whose id is `whereId` (by default the record's own
// id); throws RecordNotFound when there is none.
void update(Connection &connection, const ClipboardItem &item, const QString &whereId = {});

// Writes the clip again as the newest row (a new, highest rowid), so the full-text index
// lists it first; the delete and insert triggers move its index row along.
void rewriteAsNewest(Connection &connection, const ClipboardItem &item);

// The row with exactly this id, live or tombstone.
std::optional<ClipboardItem> fetch(Connection &connection, const QString &id);

// Every row of a statement that selects columns() first.
QList<ClipboardItem> readAll(Statement &statement);

// Runs a statement that selects columns() first and reads every row.
template<typename... Args>
QList<ClipboardItem> select(Connection &connection, const QString &sql, const Args &...args)
{
    Statement statement(connection, sql);
    statement.bindAll(args...);
    return readAll(statement);
}

QString encodeFilePaths(const QStringList &paths);
QStringList decodeFilePaths(const QString &json); // throws DecodingError

} // namespace ItemRows

} // namespace ferrow
