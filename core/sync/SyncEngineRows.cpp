// Conversion between local records and backend rows.
#include "sync/SyncEngine.h"

#include "backend/PostgresBytea.h"
#include "backend/PostgresDate.h"
#include "sync/ItemCrypto.h"

#include <QJsonValue>

#include <cmath>

namespace ferrow {

namespace {

QJsonValue timestampValue(Timestamp time) { return PostgresDate::format(time); }

QJsonValue optionalTimestamp(const std::optional<Timestamp> &time)
{
    return time ? timestampValue(*time) : QJsonValue(QJsonValue::Null);
}

std::optional<Timestamp> readTimestamp(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return PostgresDate::parse(value.toString());
}

// "deleted_at": missing or null for a live row. Anything else must be a date the history
// can store: read as live, a deleted row would come back to life (as the sealed empty text
// a tombstone carries), so the row is undecodable instead.
std::optional<std::optional<Timestamp>> readDeletedAt(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull())
        return std::optional<Timestamp>();
    if (auto deletedAt = readTimestamp(value))
        return deletedAt;
    return std::nullopt;
}

// JSON numbers arrive as doubles: only integral values in the exact range count.
std::optional<qint64> readInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    constexpr double exactLimit = 9007199254740992.0; // 2^53
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > exactLimit)
        return std::nullopt;
    return static_cast<qint64>(number);
}

std::optional<QByteArray> readBytea(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return PostgresBytea::decode(value.toString());
}

} // namespace

SyncEngine::Row SyncEngine::itemRow(const ClipboardItem &item, const MasterKey &key, const QString &userID)
{
    const QString text = item.text.value_or(QString());
    Row row;
    // Ids travel lower-case, as the service keys them: an older history may hold upper-case
    // ones, which would otherwise come back from a peer as a second row.
    row.insert(QStringLiteral("id"), item.id.toLower());
    row.insert(QStringLiteral("user_id"), userID);
    row.insert(QStringLiteral("content_type"), ContentTypes::rawValue(item.contentType));
    row.insert(QStringLiteral("ciphertext"), PostgresBytea::encode(ItemCrypto::seal(text, key)));
    row.insert(QStringLiteral("content_hash"), ItemCrypto::contentHash(text, key));
    row.insert(QStringLiteral("byte_size"), item.byteSize);
    row.insert(QStringLiteral("pinned"), item.pinned);
    row.insert(QStringLiteral("folder_id"), item.folderID ? QJsonValue(item.folderID->toLower()) : QJsonValue(QJsonValue::Null));
    row.insert(QStringLiteral("created_at"), timestampValue(item.createdAt));
    row.insert(QStringLiteral("updated_at"), timestampValue(item.updatedAt));
    row.insert(QStringLiteral("deleted_at"), optionalTimestamp(item.deletedAt));
    return row;
}

SyncEngine::Row SyncEngine::folderRow(const Folder &folder, const MasterKey &key, const QString &userID)
{
    Row row;
    row.insert(QStringLiteral("id"), folder.id.toLower());
    row.insert(QStringLiteral("user_id"), userID);
    row.insert(QStringLiteral("name_ciphertext"), PostgresBytea::encode(ItemCrypto::seal(folder.name, key)));
    row.insert(QStringLiteral("sort_order"), folder.sortOrder);
    row.insert(QStringLiteral("created_at"), timestampValue(folder.createdAt));
    row.insert(QStringLiteral("updated_at"), timestampValue(folder.updatedAt));
    row.insert(QStringLiteral("deleted_at"), optionalTimestamp(folder.deletedAt));
    return row;
}

std::optional<ClipboardItem> SyncEngine::decode(const Row &row, const MasterKey &key)
{
    const QJsonValue id = row.value(QLatin1String("id"));
    const QJsonValue type = row.value(QLatin1String("content_type"));
    if (!id.isString() || !type.isString())
        return std::nullopt;
    const std::optional<ContentType> contentType = ContentTypes::fromRawValue(type.toString());
    if (!contentType)
        return std::nullopt;
    const auto createdAt = readTimestamp(row.value(QLatin1String("created_at")));
    if (!createdAt)
        return std::nullopt;
    const auto updatedAt = readTimestamp(row.value(QLatin1String("updated_at")));
    if (!updatedAt)
        return std::nullopt;
    const auto readDeleted = readDeletedAt(row.value(QLatin1String("deleted_at")));
    if (!readDeleted)
        return std::nullopt;
    const std::optional<Timestamp> deletedAt = *readDeleted;

    const QJsonValue hash = row.value(QLatin1String("content_hash"));
    std::optional<QString> text;
    QByteArray utf8; // the text's own bytes, for its hash and its size
    if (!deletedAt) {
        // Sealing binds the text to the key only, not to the row: a server could move one
        // clip's sealed text into another row. The row's keyed hash ties the text to it.
        const auto sealed = readBytea(row.value(QLatin1String("ciphertext")));
        if (!sealed)
            return std::nullopt;
        try {
            text = ItemCrypto::openString(*sealed, key);
        } catch (const ItemCrypto::Failure &) {
            return std::nullopt;
        }
        utf8 = text->toUtf8();
        if (!hash.isString() || hash.toString() != ItemCrypto::contentHash(QByteArrayView(utf8), key))
            return std::nullopt;
    }

    ClipboardItem item;
    item.id = id.toString().toLower();
    item.contentType = *contentType;
    item.text = text;
    item.contentHash = hash.isString() ? hash.toString() : QString();
    // The size of the text itself; the row's own figure is taken only where no text is.
    if (text && (*contentType == ContentType::Text || *contentType == ContentType::RichText))
        item.byteSize = utf8.size();
    else
        item.byteSize = readInteger(row.value(QLatin1String("byte_size"))).value_or(0);
    const QJsonValue pinned = row.value(QLatin1String("pinned"));
    item.pinned = pinned.isBool() && pinned.toBool();
    const QJsonValue folderID = row.value(QLatin1String("folder_id"));
    if (folderID.isString())
        item.folderID = folderID.toString();
    item.createdAt = *createdAt;
    item.updatedAt = *updatedAt;
    item.deletedAt = deletedAt;
    item.dirty = false;
    return item;
}

std::optional<Folder> SyncEngine::decodeFolder(const Row &row, const MasterKey &key)
{
    const QJsonValue id = row.value(QLatin1String("id"));
    if (!id.isString())
        return std::nullopt;
    const auto sealed = readBytea(row.value(QLatin1String("name_ciphertext")));
    if (!sealed)
        return std::nullopt;
    QString name;
    try {
        name = ItemCrypto::openString(*sealed, key);
    } catch (const ItemCrypto::Failure &) {
        return std::nullopt;
    }
    const auto createdAt = readTimestamp(row.value(QLatin1String("created_at")));
    if (!createdAt)
        return std::nullopt;
    const auto updatedAt = readTimestamp(row.value(QLatin1String("updated_at")));
    if (!updatedAt)
        return std::nullopt;
    const auto deletedAt = readDeletedAt(row.value(QLatin1String("deleted_at")));
    if (!deletedAt)
        return std::nullopt;

    Folder folder;
    folder.id = id.toString().toLower();
    folder.name = name;
    folder.sortOrder = readInteger(row.value(QLatin1String("sort_order"))).value_or(0);
    folder.createdAt = *createdAt;
    folder.updatedAt = *updatedAt;
    folder.deletedAt = *deletedAt;
    folder.dirty = false;
    return folder;
}

} // namespace ferrow
