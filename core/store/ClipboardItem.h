#pragma once

#include "store/ClipKind.h"
#include "store/ContentType.h"
#include "support/Timestamp.h"

#include <QLatin1String>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <array>
#include <optional>

namespace ferrow {

// One captured clip and its sync state: one row of table "item".
// A plain value: copies share nothing and may move freely between threads.
// Built through the constructor the id is lower-cased; a record decoded from a row is
// default-constructed and filled field by field, so it keeps the id exactly as stored.
struct ClipboardItem {
    QString id;                            // lower-case UUID text
    qint64 sequence = 0;                   // display order: larger is newer
    ContentType contentType = ContentType::Text;
    std::optional<QString> text;           // plain text; absent for images and tombstones
    std::optional<QString> blobPath;       // file name in the blob store (image PNG, rich-text RTF)
    std::optional<QStringList> filePaths;  // file-list clips only
    QString contentHash;                   // 64 lower-case hex digits (ContentHasher)
    qint64 byteSize = 0;
    bool pinned = false;
    std::optional<QString> folderID;
    std::optional<QString> sourceAppBundleID;
    std::optional<QString> sourceAppName;
    Timestamp createdAt;
    Timestamp updatedAt;
    std::optional<Timestamp> deletedAt;    // set means tombstone
    bool dirty = false;                    // changes not yet pushed

    static constexpr QLatin1String databaseTableName{"item"};

    // Column names for building queries; each names the column of the field with the same name.
    struct Columns {
        static constexpr QLatin1String id{"id"};
        static constexpr QLatin1String sequence{"sequence"};
        static constexpr QLatin1String contentType{"contentType"};
        static constexpr QLatin1String text{"text"};
        static constexpr QLatin1String blobPath{"blobPath"};
        static constexpr QLatin1String filePaths{"filePaths"};
        static constexpr QLatin1String contentHash{"contentHash"};
        static constexpr QLatin1String byteSize{"byteSize"};
        static constexpr QLatin1String pinned{"pinned"};
        static constexpr QLatin1String folderID{"folderID"};
        static constexpr QLatin1String sourceAppBundleID{"sourceAppBundleID"};
        static constexpr QLatin1String sourceAppName{"sourceAppName"};
        static constexpr QLatin1String createdAt{"createdAt"};
        static constexpr QLatin1String updatedAt{"updatedAt"};
        static constexpr QLatin1String deletedAt{"deletedAt"};
        static constexpr QLatin1String dirty{"dirty"};
    };

    // Every column in field order: what a row read selects and a row write writes.
    static constexpr std::array<QLatin1String, 16> allColumns{
        Columns::id,        Columns::sequence,          Columns::contentType,   Columns::text,
        Columns::blobPath,  Columns::filePaths,         Columns::contentHash,   Columns::byteSize,
        Columns::pinned,    Columns::folderID,          Columns::sourceAppBundleID, Columns::sourceAppName,
        Columns::createdAt, Columns::updatedAt,         Columns::deletedAt,     Columns::dirty};

    ClipboardItem() = default;
    ClipboardItem(QString id, qint64 sequence, ContentType contentType, std::optional<QString> text,
                  std::optional<QString> blobPath, std::optional<QStringList> filePaths, QString contentHash,
                  qint64 byteSize, bool pinned, std::optional<QString> folderID,
                  std::optional<QString> sourceAppBundleID, std::optional<QString> sourceAppName,
                  Timestamp createdAt, Timestamp updatedAt, std::optional<Timestamp> deletedAt, bool dirty);

    bool isDeleted() const { return deletedAt.has_value(); }

    // The one-line label of tiles and previews: "Image", a file name or "N files", or the
    // text on one line; never empty.
    QString displaySnippet() const;

    // How the clip is shown and filtered; the same as ClipClassifier::kind(item).
    ClipKind kind() const;

    friend bool operator==(const ClipboardItem &, const ClipboardItem &) = default;
};

// Takes in every field, so equal records hash alike.
size_t qHash(const ClipboardItem &item, size_t seed = 0) noexcept;

} // namespace ferrow
