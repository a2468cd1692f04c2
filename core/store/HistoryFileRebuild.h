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
// whole, checked, linked to its index and synced. A kill at any moment leaves one file or
// the other, each complete; the next start discards what was cut short and begins again.
//
// The history is held for this process alone from the copy through the rename, and a file
// reached through a link is rebuilt beside the file the link leads to, so the link stays.
namespace HistoryFileRebuild {

using KeepGoing = std::function<bool()>;
// The bytes this user may still write on the file system that holds `folder`.
using FreeSpace = std::function<qint64(const QString &folder)>;

enum class Outcome {
    Rebuilt,
    // By `keepGoing`; the file is as it was, and the next start rebuilds it.
    Stopped,
    // Not now (another process has the file open, too little free space, or something this
    // application did not make lies where the copy goes); logged, and tried at the next start.
    Skipped,
    // The copy failed its check, so the file itself is damaged: it is kept as it is but for a
    // mark in its header that it is never to be rebuilt, and that is logged once.
    KeptAsItIs,
};

// Whether the opened history is in a file that takes the rebuild.
bool isNeeded(const AppDatabase &database);

// What statvfs says is available to this user in `folder`.
qint64 freeSpaceIn(const QString &folder);

// Rebuilds the history file at `path`, which nothing in this process may have open.
// `keepGoing` is asked as it runs. Throws DatabaseError when a step fails. Short of
// Rebuilt the old file holds what it held, and what an earlier rebuild cut short beside it
// is removed once the file is held.
Outcome run(const QString &path, const KeepGoing &keepGoing, const FreeSpace &freeSpace = freeSpaceIn);

} // namespace HistoryFileRebuild

} // namespace ferrow
