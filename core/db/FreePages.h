#pragma once

#include <QtGlobal>

namespace ferrow {

class Connection;

// The pages a database file keeps free. SQLite reuses a freed page for new data but never
// gives it back to the file system on its own, so a file keeps the size of its fullest
// moment for good. In incremental auto-vacuum mode it gives pages back on request, in
// steps as small as the caller likes. The mode is fixed when the first table is created;
// a file made without it takes it only by being rebuilt whole.
namespace FreePages {

// A database that holds nothing yet takes the incremental mode (before anything, the
// switch to write-ahead logging included, writes its first page); one that holds anything
// is left as it is.
void enableOnEmpty(Connection &db);

// Whether the file gives freed pages back on request.
bool canGiveBack(Connection &db);

// The pages the file holds, and how many of them are free.
qint64 pageCount(Connection &db);
qint64 freeCount(Connection &db);

// Gives back up to `most` free pages, moving pages from the end of the file into free
// ones and cutting the file; its cost grows with `most`. Returns how many went. In
// write-ahead-log mode the file itself shrinks when the log is next copied back.
qint64 giveBack(Connection &db, qint64 most);

} // namespace FreePages

} // namespace ferrow
