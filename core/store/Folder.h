#pragma once

#include "support/Timestamp.h"

#include <QLatin1String>
#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>

namespace ferrow {

// One pinboard: one row of table "folder". A plain value like ClipboardItem; built through
// the constructor the id is lower-cased, decoded from a row it is kept as stored.
struct Folder {
    QString id;                          // lower-case UUID text
    QString name;
    qint64 sortOrder = 0;                // position among the live pinboards, from 0
    Timestamp createdAt;
    Timestamp updatedAt;
    std::optional<Timestamp> deletedAt;  // set while the row stays only for sync
    bool dirty = false;

    static constexpr QLatin1String databaseTableName{"folder"};

    struct Columns {
        static constexpr QLatin1String id{"id"};
        static constexpr QLatin1String name{"name"};
        static constexpr QLatin1String sortOrder{"sortOrder"};
        static constexpr QLatin1String createdAt{"createdAt"};
        static constexpr QLatin1String updatedAt{"updatedAt"};
        static constexpr QLatin1String deletedAt{"deletedAt"};
        static constexpr QLatin1String dirty{"dirty"};
    };

    // Every column in field order.
    static constexpr std::array<QLatin1String, 7> allColumns{Columns::id,        Columns::name,
                                                             Columns::sortOrder, Columns::createdAt,
                                                             Columns::updatedAt, Columns::deletedAt,
                                                             Columns::dirty};

    Folder() = default;
    Folder(QString id, QString name, qint64 sortOrder, Timestamp createdAt, Timestamp updatedAt,
           std::optional<Timestamp> deletedAt, bool dirty);

    friend bool operator==(const Folder &, const Folder &) = default;
};

size_t qHash(const Folder &folder, size_t seed = 0) noexcept;

} // namespace ferrow
