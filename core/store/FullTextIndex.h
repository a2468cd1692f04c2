#pragma once

#include <QString>

#include <functional>

namespace ferrow {

class Connection;

// Bulk upkeep of the full-text index item_fts. Clip by clip the triggers keep it (see
// Migrations); these helpers run inside the callable of one write.
namespace FullTextIndex {

// Runs `edit` with the text trigger dropped, then indexes every clip afresh (a tombstone
// is counted without a word, as the triggers index it), and puts the trigger back exactly
// as the schema held it. Un-indexing a clip costs as much as indexing it, so when an edit
// empties far more text than stays (clearing the history) this is much cheaper than
// letting the trigger run per clip.
void rebuildAfter(Connection &db, const std::function<void()> &edit);

// One step of merging the index into a single segment, inside the caller's write, writing
// about `pages` pages. Removing a clip's text from the index only adds entries that cancel
// its old ones; both stay until the segments holding them are merged into the oldest one,
// so an index under steady pruning grows without end until merged. `start` begins a merge
// of every segment there is; later steps go on with the merge under way. Returns false
// once a step finds nothing left to merge.
bool mergeStep(Connection &db, int pages, bool start);

// The index's automatic merges: each write that adds to the index also merges a share of
// its segments, a share that grows with what it adds and with the index's depth. While a
// merge of every segment is under way (mergeStep), that share goes to it: a 1 MB copy then
// merged tens of MiB in its own write. Holding them while that merge goes on leaves it to
// its own small steps. The setting is stored in the index, so a merge cut short by a quit
// leaves them held until the next merge ends.
void holdAutomaticMerges(Connection &db);
void resumeAutomaticMerges(Connection &db);
bool automaticMergesHeld(Connection &db);

// Once the clips were copied into the attached database `schema` (VACUUM INTO), fits the
// copy's index to them in one go: the copy is new and nothing waits on it. The index finds
// clips by rowid, and a copy may renumber a table whose rowid is not an INTEGER PRIMARY KEY,
// as item's is not: when any clip's rowid moved, the index is built afresh. Otherwise it is
// merged into one segment, since an index that never merged holds most of the text ever
// taken out of it.
void settleCopy(Connection &db, const QString &schema);

} // namespace FullTextIndex

} // namespace ferrow
