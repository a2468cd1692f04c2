/*
 * Runs compaction as a series of short writes. compact() first merges the full-text index when a
 * merge is under way or due, then gives free pages back to the file system. After every write
 * keepLogSmall() runs. m_merging carries a merge across calls. Only a merge that reaches its end
 * resets m_removedSinceMerge and re-measures m_indexedAtMerge.
 */
#include "HistoryCompaction.h"

#include "db/Connection.h"
#include "db/FreePages.h"
#include "db/Statement.h"
#include "store/FullTextIndex.h"

#include <algorithm>

namespace ferrow {

HistoryCompaction::HistoryCompaction(AppDatabase database)
    : HistoryCompaction(std::move(database), Steps())
{
}

HistoryCompaction::HistoryCompaction(AppDatabase database, Steps steps)
    : m_database(std::move(database)), m_steps(steps)
{
}

void HistoryCompaction::textRemoved(qint64 bytes)
{
    m_removedSinceMerge += bytes;
}

bool HistoryCompaction::compact(const KeepGoing &keepGoing)
{
    // Checked on the first call only, since the held setting is stored in the index.
    if (!m_mergeResumeChecked) {
        // A merge cut short by a quit left the automatic merges held: it goes on from here.
        m_mergeResumeChecked = true;
        m_merging = m_database.writer().read([](Connection &db) { return FullTextIndex::automaticMergesHeld(db); });
    }
    if ((m_merging || mergeDue()) && !mergeIndex(keepGoing))
        return false;
    return giveBackFreePages(keepGoing);
}

bool HistoryCompaction::mergeDue()
{
    if (m_removedSinceMerge < m_steps.mergeFloorBytes)
        return false;
    if (!m_indexedAtMerge)
        m_indexedAtMerge = indexedTextBytes();
    // With 10 MiB indexed, a merge is due once 5 MiB has been removed and the 1 MiB floor is
    // passed.
    return m_removedSinceMerge * 2 >= *m_indexedAtMerge;
}

bool HistoryCompaction::mergeIndex(const KeepGoing &keepGoing)
{
    while (keepGoing()) {
        // Holding the automatic merges and resuming them share a write with the first and last
        // step, so the stored setting always agrees with m_merging.
        const bool start = !m_merging;
        m_merging = m_database.writer().write([&](Connection &db) {
            if (start)
                FullTextIndex::holdAutomaticMerges(db);
            const bool more = FullTextIndex::mergeStep(db, m_steps.mergePages, start);
            if (!more)
                FullTextIndex::resumeAutomaticMerges(db);
            return more;
        });
        keepLogSmall();
        if (!m_merging) {
            m_removedSinceMerge = 0;
            // The text left after the merge is the new baseline that the next merge is measured
            // against.
            m_indexedAtMerge = indexedTextBytes();
            return true;
        }
    }
    return false;
}

bool HistoryCompaction::giveBackFreePages(const KeepGoing &keepGoing)
{
    const bool due = m_database.writer().read([&](Connection &db) {
        return FreePages::canGiveBack(db)
            && FreePages::freeCount(db) > std::max(m_steps.freePages, FreePages::pageCount(db) / 8);
    });
    if (!due)
        return true;
    while (keepGoing()) {
        const qint64 given = m_database.writer().write([&](Connection &db) { return FreePages::giveBack(db, m_steps.freePages); });
        keepLogSmall();
        if (given < m_steps.freePages)
            return true; // none left
    }
    return false;
}

void HistoryCompaction::keepLogSmall()
{
    // Readers that stay on older snapshots defer it to the next call.
    m_database.writer().cutBackLog(m_steps.logBytes);
}

qint64 HistoryCompaction::indexedTextBytes() const
{
    return m_database.writer().read([](Connection &db) {
        Statement statement(db, QStringLiteral("SELECT total(byteSize) FROM item WHERE text IS NOT NULL"));
        statement.step();
        // total() yields 0.0 when no row matches, so an empty history measures zero.
        return qint64(statement.real(0));
    });
}

} // namespace ferrow
