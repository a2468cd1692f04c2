/*
 * Builds Folder values, lower-casing the id on construction, and hashes every field in declaration
 * order, so Folders equal under the defaulted operator== hash alike.
 */
#include "Folder.h"

#include "store/RecordHashing.h"

#include <utility>

namespace ferrow {

// Only this path lower-cases the id; rows decoded by read() keep their id text as stored.
Folder::Folder(QString id, QString name, qint64 sortOrder, Timestamp createdAt, Timestamp updatedAt,
               std::optional<Timestamp> deletedAt, bool dirty)
    : id(id.toLower())
    , name(std::move(name))
    , sortOrder(sortOrder)
    , createdAt(createdAt)
    , updatedAt(updatedAt)
    , deletedAt(deletedAt)
    , dirty(dirty)
{
}

size_t qHash(const Folder &folder, size_t seed) noexcept
{
    detail::FieldHasher h{seed};
    h << folder.id << folder.name << folder.sortOrder << folder.createdAt << folder.updatedAt << folder.deletedAt
      << folder.dirty;
    return h.seed;
}

} // namespace ferrow
