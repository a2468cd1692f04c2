#pragma once

#include "db/ValueObservation.h"
#include "store/AppDatabase.h"
#include "store/ClipScope.h"
#include "store/ClipboardItem.h"
#include "store/ListedClips.h"
#include "store/PushedRow.h"
#include "store/RetentionPolicy.h"
#include "store/StoredIds.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

namespace ferrow {

class BlobStore;
class Connection;
class Statement;

// Reads and writes of table "item" and, through its triggers, of the full-text table
// "item_fts". A cheap value over one AppDatabase with no state of its own: copies are
// interchangeable and any thread may use one. Every operation is one database access on
// the caller's thread; writes are one transaction, rolled back as a whole when they
// throw (DatabaseError, DecodingError, RecordNotFound).
//
// Search order: the full-text index lists a clip under its rowid, and search reads it
// newest rowid first, so it can stop long before the end instead of joining and sorting
// every match. A bump gives the clip a new sequence without re-indexing it (re-indexing a
// paragraph costs ~1 ms), which may put it above rows with larger rowids. So a clip whose
// row is among the newest inPlaceBumpWindow (W) rowids is bumped in place; an older one is
// written again as the newest row. Every other write keeps a row's (rowid, sequence)
// pair or makes a new row with the largest of both. Hence when a pair is made, its rowid
// is at least the largest rowid then minus W, and a clip with a larger sequence than a
// clip at rowid r was paired later, when the largest rowid was at least r: its rowid is
// at least r - W. Search keeps the best `limit` matches by sequence and stops at the
// first match more than W rowids below the worst of them.
class ItemRepository {
public:
    // See the search order above: how far below the newest rowid a bump leaves a clip in
    // place, and so how far search reads past its last kept match.
    static constexpr qint64 inPlaceBumpWindow = 1000;

    explicit ItemRepository(AppDatabase database);

    const AppDatabase &database() const noexcept { return m_database; }

    // Stores a new copy: inserted with the next sequence, or, when a live clip already
    // holds the same content, that clip moves to the top with the copy's dates and source
    // application and becomes dirty. Text and rich text match each other; images and file
    // lists match only their own type. Returns the row as stored.
    ClipboardItem capture(const ClipboardItem &item) const;

    // Live clips, newest first, at most `limit`.
    QList<ClipboardItem> recent(qint64 limit) const;
    ValueObservation<QList<ClipboardItem>> observeRecent(qint64 limit) const;
    // A new number after every burst of commits that touched clips or pinboards, also when
    // no list anyone shows has changed (an old clip pinned or deleted from a search).
    ValueObservation<quint64> observeLocalChanges() const;

    // The newest live clips, at most `limit`, as the panel's lists hold them (ListedClips).
    ValueObservation<ListedClips> observeListed(qint64 limit) const;
    // How many live clips each live pinboard holds, at most `cap` each; a pinboard that
    // holds none is left out.
    ValueObservation<QHash<QString, qint64>> observePinboardCounts(qint64 cap) const;

    // Live clips whose text holds every word of `query` (the last one as a prefix),
    // ignoring case and accents, newest first. Blank or punctuation-only text: recent().
    QList<ClipboardItem> search(const QString &query, qint64 limit) const;
    // The same within `scope` (a blank text: its newest clips), read as the panel lists
    // clips; `last` lends the answer its rows by key (ListedClips).
    ListedClips searchListed(const QString &query, qint64 limit, const ClipScope &scope,
                             const ListedClips &last = {}) const;

    // These return the changed row, or nothing when no row has exactly this id.
    std::optional<ClipboardItem> setPinned(bool pinned, const QString &id) const;
    // An unknown pinboard id fails with the foreign-key error; nothing takes it out of every pinboard.
    std::optional<ClipboardItem> move(const QString &id, const std::optional<QString> &folderID) const;

    // Soft delete ("delete" is a keyword): a dirty tombstone without text that keeps its
    // blob name. An unknown id does nothing.
    void remove(const QString &id) const;
    // Soft-deletes first and only then removes the clip's blob file, so a delete that
    // fails never leaves a live clip without its payload.
    void remove(const QString &id, const BlobStore &blobs) const;

    // Every live clip (only the unpinned ones with keepPinned) becomes a dirty tombstone;
    // blob names stay for the caller's garbage collection.
    void clearAll(bool keepPinned) const;

    // Clear History: clearAll for the clips captured up to `newestSequence` only (those the
    // user saw when asking; a copy or bump after that stays), in one write that empties the
    // full-text index and adds back what stays when that is cheaper than taking each text
    // out of it, which costs in proportion to the text. Returns the number of clips cleared.
    qint64 clearUpTo(bool keepPinned, qint64 newestSequence) const;
    // The largest sequence of any row, tombstones included; 0 when empty.
    qint64 newestSequence() const;

    // What one batch of a batched prune may hold: about a frame's work, which other writers
    // (the captures, sync) may have to wait for. Taking a clip's text out of the full-text
    // index costs time in proportion to its size (a 1 MB text some 40 ms), so a batch is
    // bound by bytes of text as well as by clips; it always holds one clip at least.
    struct BatchLimit {
        qint64 clips = 64;
        qint64 textBytes = 128 * 1024;
    };

    qint64 count() const;
    QList<ClipboardItem> pinned() const;
    QList<ClipboardItem> inFolder(const QString &folderID, qint64 limit) const;
    std::optional<ClipboardItem> item(const QString &id) const;
    QStringList orphanedBlobPaths() const;
    void markDirty(const QString &id) const;

    // One more than the largest sequence of any row, tombstones included; 1 when empty.
    static qint64 nextSequence(Connection &db);
    // Search text as an FTS5 query: every run of letters, marks and numbers quoted, the
    // last one a prefix; empty when there is none. Never passes user syntax through.
    static QString ftsPattern(QStringView text);

    // --- sync ---
    // Dirty text and rich-text rows, tombstones included, oldest first.
    QList<ClipboardItem> dirtyItems(qint64 limit) const;
    // Clears the flag of rows still at the pushed updatedAt; none: no transaction.
    void markClean(const QList<PushedRow> &pushed) const;
    // Newer-wins: stores the pulled clip when there is no local row or NewerWins says it
    // replaces the local one and it says something else; local-only fields survive.
    // Returns whether it stored.
    // Finds a stored row by the id in lower or upper case (StoredIds::probe).
    bool applyFromServer(const ClipboardItem &pulled) const;
    // The same inside the caller's write, so a sync step can apply a whole page, store its
    // cursor and check that its account is still current in one transaction. `items` and
    // `folders` are StoredIds::read of the two tables: ids meet without regard to case.
    static bool applyFromServer(Connection &db, const ClipboardItem &pulled, const StoredIds &items,
                                const StoredIds &folders);
    static QString localContentHash(const ClipboardItem &item);
    // The stored id of the pinboard, in any case, live or deleted; nothing when unknown.
    static std::optional<QString> validFolderID(const std::optional<QString> &folderID, Connection &db,
                                                const StoredIds &folders);

    // --- duplicate merge ---
    // Merges live text clips held twice (see DuplicateMerge); returns the tombstone count.
    qint64 collapseDuplicates(const std::optional<QSet<QString>> &hashes) const;

    // --- retention ---
    // Retention keeps pinned clips and clips filed in a live pinboard: they neither count
    // towards a limit nor go.
    // Tombstones the unpinned live clips the policy drops and returns their blob names.
    // A negative n or a cutoff date that cannot be computed prunes nothing (logged).
    QStringList prune(const RetentionPolicy &policy) const;

    // The same prune in batches within `limit`, oldest first, each batch its own write
    // transaction, so captures and sync writes get in between and a stop between batches
    // leaves a consistent database. `keepGoing` is asked before each batch; `onBatch` gets
    // each batch once it has committed. A database error ends the run and reaches the
    // caller; batches already committed stay. Returns the number of clips tombstoned.
    struct PruneBatch {
        qint64 pruned = 0;
        QStringList blobNames;
        qint64 textBytes = 0; // of the text the batch took out of the index
    };
    qint64 pruneInBatches(const RetentionPolicy &policy, BatchLimit limit, const std::function<bool()> &keepGoing,
                          const std::function<void(const PruneBatch &)> &onBatch) const;

    // Whether a prune under the policy would drop anything: one read, no transaction to
    // write, so it is cheap to ask after every capture.
    bool anythingToPrune(const RetentionPolicy &policy) const;

    // Blob names live clips still refer to: what the blob sweep must keep.
    QSet<QString> referencedBlobNames() const;

private:
    // One batch's clips, in the order a statement listed them.
    struct Selection {
        QStringList ids;
        qint64 textBytes = 0;
        bool full = false; // the limit ended it, not the end of the list
    };
    // The columns of a batch's candidates: id, and the bytes of text that taking the clip
    // out of the full-text index costs.
    static QString candidateColumns();
    // Takes the candidates `statement` steps to, in its order, while they fit `limit`.
    static Selection selectWithin(Statement &candidates, BatchLimit limit);
    static QStringList tombstone(const QStringList &ids, Connection &db);

    AppDatabase m_database;
};

} // namespace ferrow
