#pragma once

#include "db/Connection.h"

#include <QSet>
#include <QString>

#include <optional>

namespace ferrow::DuplicateMerge {

// Merges every group of two or more live text (or rich-text) clips sharing contentType
// and contentHash into the clip with the smallest id, inside the caller's write
// transaction; the others become dirty tombstones. With hashes, only those groups (an
// empty set runs no statement); without, every group. Returns the number of tombstones
// made. ItemRepository::collapseDuplicates and migration "v4_local_content_hash" use it.
qint64 collapseDuplicates(Connection &db, const std::optional<QSet<QString>> &hashes);

} // namespace ferrow::DuplicateMerge
