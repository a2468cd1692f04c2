#pragma once

#include <QString>

#include <functional>

namespace ferrow {

class AppDatabase;

// The one-time rebuild of a history file made before it could give free pages back
// (FreePages). A VACUUM in place held the writer for seconds on a large history, so every
// copy and pin waited for it, and it took a copy of the whole file into the write-ahead
// log. Instead the history is copied into a new file beside the old one, before the history
// is opened for use, so nothing waits on it but the launch: the old file is only read, the
// new one is written without a journal, and it takes the old one's place only once it is
// whole, linked to its index and synced. A kill at any moment leaves one file or the other,
// each complete; the next start discards what was cut short and begins again.
namespace HistoryFileRebuild {

using KeepGoing = std::function<bool()>;

// Whether the opened history is in a file that takes the rebuild.
bool isNeeded(const AppDatabase &database);

// Rebuilds the history file at `path`, which nothing may have open. `keepGoing` is asked
// as it runs; false stops it and returns false. Throws DatabaseError when a step fails.
// Either way short of success the old file stays as it was, and what an earlier rebuild
// cut short left beside it is removed first.
bool run(const QString &path, const KeepGoing &keepGoing);

} // namespace HistoryFileRebuild

} // namespace ferrow
