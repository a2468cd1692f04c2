#pragma once

#include <functional>

namespace ferrow {

class Connection;

// Bulk upkeep of the full-text index item_fts. Clip by clip the triggers keep it (see
// Migrations); these helpers run inside the callable of one write.
namespace FullTextIndex {

// Runs `edit` with the text trigger dropped, then indexes afresh every clip that holds
// text afterwards, and puts the trigger back exactly as the schema held it. Un-indexing a
// clip costs as much as indexing it, so when an edit empties far more text than stays
// (clearing the history) this is much cheaper than letting the trigger run per clip.
void rebuildAfter(Connection &db, const std::function<void()> &edit);

} // namespace FullTextIndex

} // namespace ferrow
