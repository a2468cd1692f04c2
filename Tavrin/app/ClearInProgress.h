#pragma once

#include "store/ClipboardItem.h"
#include "support/Timestamp.h"

#include <QList>

#include <algorithm>

namespace ferrow {

// Which clips the panel leaves out because Clear History is taking them: from the moment
// it is asked for, every unpinned clip (its one write may take seconds on a large history,
// and the lists learn of it only once it commits); once it has ended, the clips it cleared,
// until neither the recent list nor the answer shown holds one. A cleared clip is one the
// lists held as it was before the ask: a clip edited since (brought back by a newer version
// from another device, copied again) is listed as usual. A value of the main thread.
class ClearInProgress {
public:
    void started(Timestamp askedAt)
    {
        ++m_running;
        m_askedAt = askedAt;
    }

    void ended(qint64 clearedUpTo, bool succeeded, const QList<ClipboardItem> &recent,
               const QList<ClipboardItem> &answer)
    {
        m_running = std::max(0, m_running - 1);
        m_clearedUpTo = clearedUpTo;
        m_awaitingLists = succeeded;
        listsArrived(recent, answer);
    }

    // The recent list or the answer shown (empty for none) arrived.
    void listsArrived(const QList<ClipboardItem> &recent, const QList<ClipboardItem> &answer)
    {
        const auto holdsCleared = [this](const QList<ClipboardItem> &list) {
            return std::any_of(list.begin(), list.end(), [this](const ClipboardItem &item) { return isCleared(item); });
        };
        if (m_awaitingLists && !holdsCleared(recent) && !holdsCleared(answer))
            m_awaitingLists = false;
    }

    bool hidesAny() const { return m_running > 0 || m_awaitingLists; }
    bool hides(const ClipboardItem &item) const
    {
        return !item.pinned && (m_running > 0 || (m_awaitingLists && isCleared(item)));
    }

private:
    bool isCleared(const ClipboardItem &item) const
    {
        return !item.pinned && item.sequence <= m_clearedUpTo && item.updatedAt < m_askedAt;
    }

    int m_running = 0;
    bool m_awaitingLists = false; // the clear committed; the lists have yet to show it
    qint64 m_clearedUpTo = 0;
    Timestamp m_askedAt;
};

} // namespace ferrow
