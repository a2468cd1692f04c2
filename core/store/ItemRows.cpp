/*
 * Maps a ClipboardItem to a row of table "item" and back. The Column offsets name the sixteen
 * columns, and read, bind, insert and update address statement columns and parameters as first
 * plus an offset. columns() writes the matching select list, so any statement built from it can be
 * handed to read or readAll. update builds its SET list once from the same column list. File paths
 * are kept as JSON array text, which encodeFilePaths and decodeFilePaths convert.
 */
#include "ItemRows.h"

#include "db/Connection.h"
#include "db/DecodingError.h"
#include "db/Statement.h"
#include "store/RecordNotFound.h"
#include "store/SqlLists.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace ferrow::ItemRows {
namespace {

// The offsets must follow the order of ClipboardItem::allColumns, because columns() and update()
// emit names from that list while read and bind use these offsets. ColumnCount is sixteen.
enum Column {
    Id,
    Sequence,
    Type,
    Text,
    BlobPath,
    FilePaths,
    ContentHash,
    ByteSize,
    Pinned,
    FolderId,
    SourceBundleId,
    SourceName,
    CreatedAt,
    UpdatedAt,
    DeletedAt,
    Dirty,
    ColumnCount,
};

// An unknown raw value throws a DecodingError carrying the statement's SQL instead of falling back
// to some type.
ContentType readContentType(const Statement &statement, int column)
{
    const QString raw = statement.text(column);
    if (const auto type = ContentTypes::fromRawValue(raw))
        return *type;
    throw DecodingError(QStringLiteral("contentType"), QStringLiteral("not a known content type"), statement.sql());
}

} // namespace

// columns(u"item") gives "item.id, item.sequence, …". columns({}, u"NULL") puts NULL where text
// would be; the in-place SQL is never qualified with the table.
QString columns(QStringView table, QStringView textInPlace)
{
    QStringList names;
    for (const QLatin1String column : ClipboardItem::allColumns) {
        if (column == ClipboardItem::Columns::text && !textInPlace.isEmpty())
            names << textInPlace.toString();
        else
            names << (table.isEmpty() ? QString(column) : table.toString() + u'.' + column);
    }
    return names.join(QStringLiteral(", "));
}

// `first` is a 0-based result column, while bind's `first` is a 1-based parameter index.
ClipboardItem read(const Statement &statement, int first)
{
    ClipboardItem item;
    item.id = statement.text(first + Id);
    item.sequence = statement.integer(first + Sequence);
    item.contentType = readContentType(statement, first + Type);
    item.text = statement.optionalText(first + Text);
    item.blobPath = statement.optionalText(first + BlobPath);
    // A NULL filePaths leaves the field unset; a present text that fails to decode throws.
    if (const auto json = statement.optionalText(first + FilePaths))
        item.filePaths = decodeFilePaths(*json);
    item.contentHash = statement.text(first + ContentHash);
    item.byteSize = statement.integer(first + ByteSize);
    item.pinned = statement.boolean(first + Pinned);
    item.folderID = statement.optionalText(first + FolderId);
    item.sourceAppBundleID = statement.optionalText(first + SourceBundleId);
    item.sourceAppName = statement.optionalText(first + SourceName);
    item.createdAt = statement.timestamp(first + CreatedAt);
    item.updatedAt = statement.timestamp(first + UpdatedAt);
    item.deletedAt = statement.optionalTimestamp(first + DeletedAt);
    item.dirty = statement.boolean(first + Dirty);
    return item;
}

// Parameters start at 1 in SQLite, hence the default. filePaths is bound apart from the chain
// because it needs encoding or an explicit NULL.
void bind(Statement &statement, const ClipboardItem &item, int first)
{
    statement.bind(first + Id, item.id)
        .bind(first + Sequence, item.sequence)
        .bind(first + Type, ContentTypes::rawValue(item.contentType))
        .bind(first + Text, item.text)
        .bind(first + BlobPath, item.blobPath)
        .bind(first + ContentHash, item.contentHash)
        .bind(first + ByteSize, item.byteSize)
        .bind(first + Pinned, item.pinned)
        .bind(first + FolderId, item.folderID)
        .bind(first + SourceBundleId, item.sourceAppBundleID)
        .bind(first + SourceName, item.sourceAppName)
        .bind(first + CreatedAt, item.createdAt)
        .bind(first + UpdatedAt, item.updatedAt)
        .bind(first + DeletedAt, item.deletedAt)
        .bind(first + Dirty, item.dirty);
    if (item.filePaths)
        statement.bind(first + FilePaths, encodeFilePaths(*item.filePaths));
    else
        statement.bind(first + FilePaths, nullptr);
}

void insert(Connection &connection, const ClipboardItem &item, std::optional<qint64> rowid)
{
    // With a rowid, one extra leading placeholder takes it as parameter 1, so the item's sixteen
    // parameters start at 2.
    const QString values = SqlLists::placeholders(ColumnCount);
    const QString sql = rowid ? QStringLiteral("INSERT INTO item (rowid, %1) VALUES (?, %2)").arg(columns(), values)
                              : QStringLiteral("INSERT INTO item (%1) VALUES (%2)").arg(columns(), values);
    Statement statement(connection, sql);
    if (rowid)
        statement.bind(1, *rowid);
    bind(statement, item, rowid ? 2 : 1);
    statement.run();
}

void update(Connection &connection, const ClipboardItem &item, const QString &whereId)
{
    // Built once, in allColumns order: the values take parameters 1 to 16 as bind places them, and
    // the WHERE id takes parameter 17 (ColumnCount + 1).
    static const QString sql = [] {
        QStringList assignments;
        for (const QLatin1String column : ClipboardItem::allColumns)
            assignments << QString(column) + QStringLiteral(" = ?");
        return QStringLiteral("UPDATE item SET %1 WHERE id = ?").arg(assignments.join(QStringLiteral(", ")));
    }();
    Statement statement(connection, sql);
    bind(statement, item);
    // A distinct whereId lets a row be rewritten under a new id, as applyFromServer does when it
    // lower-cases a pulled id.
    const QString &id = whereId.isEmpty() ? item.id : whereId;
    statement.bind(ColumnCount + 1, id);
    statement.run();
    // changes() counts the rows the last statement touched, so 0 means no row had that id.
    if (connection.changes() == 0)
        throw RecordNotFound(QStringLiteral("item"), id);
}

void rewriteAsNewest(Connection &connection, const ClipboardItem &item)
{
    // Deleting first frees the id, because insert fails on an existing id rather than replacing
    // the row.
    connection.execute(QStringLiteral("DELETE FROM item WHERE id = ?"), item.id);
    insert(connection, item);
}

std::optional<ClipboardItem> fetch(Connection &connection, const QString &id)
{
    Statement statement(connection, QStringLiteral("SELECT %1 FROM item WHERE id = ?").arg(columns()));
    statement.bind(1, id);
    // No row gives nullopt. There is no deletedAt filter, so tombstones are returned too.
    if (!statement.step())
        return std::nullopt;
    return read(statement);
}

QList<ClipboardItem> readAll(Statement &statement)
{
    QList<ClipboardItem> items;
    while (statement.step())
        items.append(read(statement));
    return items;
}

// Compact JSON with every "/" escaped as "\/": the stored form older rows already use.
// A "/" can only occur inside the strings of the array, so escaping the whole text is exact.
QString encodeFilePaths(const QStringList &paths)
{
    // For example, ["/tmp/a"] becomes ["\/tmp\/a"].
    const QByteArray json = QJsonDocument(QJsonArray::fromStringList(paths)).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json).replace(u'/', QStringLiteral("\\/"));
}

QStringList decodeFilePaths(const QString &json)
{
    // Invalid JSON yields a document that is not an array, so it throws the same DecodingError.
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    if (!document.isArray())
        throw DecodingError(QStringLiteral("filePaths"), QStringLiteral("not a JSON array"));
    QStringList paths;
    for (const QJsonValue &value : document.array()) {
        if (!value.isString())
            throw DecodingError(QStringLiteral("filePaths"), QStringLiteral("holds a value that is not a string"));
        paths << value.toString();
    }
    return paths;
}

} // namespace ferrow::ItemRows
