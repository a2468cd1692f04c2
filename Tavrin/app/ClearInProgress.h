#pragma once

#include "store/ClipboardItem.h"

#include <QList>

#include <algorithm>

namespace ferrow {

// Which clips the panel leaves out because Clear History is taking them: from the moment
// it is asked for, every unpinned clip (its one write may take seconds on a large history,
// and the lists learn of it only once it commits); once it has ended, those it cleared,
// until a recent list arrives without them. Copies made meanwhile show from the end on.
// A value of the main thread.
class ClearInProgress {
public:
    void started() { ++m_running; }

    // Returns whether what is hidden changed.
    bool ended(qint64 clearedUpTo, bool succeeded, const QList<ClipboardItem> &recent)
    {
        m_running = std::max(0, m_running - 1);
        m_awaitingList = succeeded;
        m_clearedUpTo = clearedUpTo;
        listArrived(recent);
        return true;
    }

    // A recent list arrived; returns whether what is hidden changed.
    bool listArrived(const QList<ClipboardItem> &recent)
    {
        if (!m_awaitingList || std::any_of(recent.begin(), recent.end(), [this](const ClipboardItem &item) {
                return isCleared(item);
            }))
            return false;
        m_awaitingList = false;
        return true;
    }

    bool hidesAny() const { return m_running > 0 || m_awaitingList; }
    bool hides(const ClipboardItem &item) const
    {
        return !item.pinned && (m_running > 0 || (m_awaitingList && isCleared(item)));
    }

private:
    bool isCleared(const ClipboardItem &item) const { return !item.pinned && item.sequence <= m_clearedUpTo; }

    int m_running = 0;
    bool m_awaitingList = false; // the clear committed; the lists have yet to show it
    qint64 m_clearedUpTo = 0;
};

} // namespace ferrow
