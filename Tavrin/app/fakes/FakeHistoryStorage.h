#pragma once

#include "app/HistoryStorage.h"

#include <QList>
#include <QPointer>

#include <utility>

namespace ferrow {

// Storage figures on command: requests wait until deliver() hands `figures` to every
// receiver still there; the operations are counted. Emit figuresMayHaveChanged to announce
// a change.
class FakeHistoryStorage final : public HistoryStorage {
public:
    Figures figures;
    int countRequests = 0;
    int retentionCalls = 0;
    int clearCalls = 0;

    void countFigures(QObject *receiver, Receive receive) override
    {
        ++countRequests;
        m_waiting.append({receiver, std::move(receive)});
    }
    void applyRetention() override { ++retentionCalls; }
    void clearHistory() override { ++clearCalls; }

    int waiting() const { return int(m_waiting.size()); }
    void deliver()
    {
        for (const auto &[receiver, receive] : std::exchange(m_waiting, {})) {
            if (receiver)
                receive(figures);
        }
    }

private:
    QList<std::pair<QPointer<QObject>, Receive>> m_waiting;
};

} // namespace ferrow
