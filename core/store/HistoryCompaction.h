#pragma once

#include "store/AppDatabase.h"

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <optional>

namespace ferrow {

// Keeps the history file in proportion to what it holds. Left alone it grows without end
// under a fixed retention limit: the full-text index keeps the entries of every text taken
// out of it until its segments are merged into one (FullTextIndex::mergeStep), and freed
// pages stay in the file (FreePages); and the write-ahead log would take in every step
// (keepLogSmall). A file made before it could give pages back is rebuilt once at launch
// (HistoryFileRebuild). Every step is its own short write, so a capture or a sync write
// waits for one step at most. One thread at a time (the housekeeping worker);
// textRemoved() may come from another thread while that one is idle.
class HistoryCompaction {
public:
    struct Steps {
        // Index pages one merge step writes.
        int mergePages = 16;
        // Free pages one step gives back to the file system.
        qint64 freePages = 256;
        // A merge is due once the text taken out of the index since the last merge is half
        // the text it holds (its leftover entries are then about as large as its live
        // ones), and at least this much, so a small history is not merged after every copy.
        qint64 mergeFloorBytes = 1024 * 1024;
        // Between steps the write-ahead log is started afresh once it holds more than this.
        qint64 logBytes = 4 * 1024 * 1024;
    };

    using KeepGoing = std::function<bool()>;

    explicit HistoryCompaction(AppDatabase database);
    HistoryCompaction(AppDatabase database, Steps steps);

    // Text of this many bytes went out of the index (pruned or cleared clips).
    void textRemoved(qint64 bytes);

    // Merges the index when that is due, then gives back the free pages when they are over
    // an eighth of the file. `keepGoing` is asked before each step; what is left waits for
    // the next call. Returns false when stopped.
    bool compact(const KeepGoing &keepGoing);

    // Goes between the writes of bulk work on this thread (a prune's batches too, and this
    // upkeep's steps, where it is called already) and after the work:
    // writes that follow each other closely never let the write-ahead log start afresh on
    // its own, so it would take in every one of them. Restarts it, its file cut to
    // nothing, once it holds more than Steps::logBytes; other writers wait for the restart
    // alone, never for the copying.
    void keepLogSmall();

private:
    bool mergeDue();
    bool mergeIndex(const KeepGoing &keepGoing);
    bool giveBackFreePages(const KeepGoing &keepGoing);
    qint64 indexedTextBytes() const;

    AppDatabase m_database;
    Steps m_steps;
    std::atomic<qint64> m_removedSinceMerge = 0;
    std::optional<qint64> m_indexedAtMerge; // measured when first needed, then at each merge's end
    bool m_merging = false;                 // a merge was started and has not ended
    bool m_mergeResumeChecked = false;      // whether a merge left by an earlier run was looked for
};

} // namespace ferrow
