#pragma once

#include "common/MainThreadStall.h"

#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace ferrow::bench {

// The main thread's busiest turns of the event loop while it lives, with the monotonic
// time each began, so a profile taken with the same clock (perf record -k CLOCK_MONOTONIC)
// can be cut to exactly those turns.
class TurnLog {
public:
    struct Turn {
        double startedAt = 0; // seconds, CLOCK_MONOTONIC
        double wallMs = 0;
        double cpuMs = 0;
    };

    TurnLog()
    {
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(1);
        QObject::connect(&m_tick, &QTimer::timeout, [this] { record(); });
        m_last = {monotonicSeconds(), 0, threadCpuMs()};
        m_tick.start();
    }

    // The `count` turns that took the most CPU, busiest first.
    std::vector<Turn> busiest(size_t count) const
    {
        std::vector<Turn> turns = m_turns;
        std::sort(turns.begin(), turns.end(), [](const Turn &a, const Turn &b) { return a.cpuMs > b.cpuMs; });
        turns.resize(std::min(count, turns.size()));
        return turns;
    }

    double totalCpuMs() const
    {
        double total = 0;
        for (const Turn &turn : m_turns)
            total += turn.cpuMs;
        return total;
    }

    void print(const char *what, size_t count) const
    {
        std::printf("%s: main thread's CPU over %zu turns %.1f ms; busiest:\n", what, m_turns.size(), totalCpuMs());
        for (const Turn &turn : busiest(count))
            std::printf("  at %.6f: %.2f ms CPU, %.2f ms wall\n", turn.startedAt, turn.cpuMs, turn.wallMs);
    }

private:
    void record()
    {
        const double now = monotonicSeconds();
        const double cpu = threadCpuMs();
        m_turns.push_back({m_last.startedAt, (now - m_last.startedAt) * 1e3, cpu - m_last.cpuMs});
        m_last = {now, 0, cpu};
    }

    QTimer m_tick;
    Turn m_last;
    std::vector<Turn> m_turns;
};

} // namespace ferrow::bench
