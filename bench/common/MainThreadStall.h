#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <ctime>

#include <sys/resource.h>

// How long the main thread's event loop goes without a turn, for benchmarks that must show
// work stays off it.
namespace ferrow::bench {

// The calling thread's own CPU time: on a busy machine wall-clock gaps include time the
// scheduler gives other processes, this does not.
inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The CPU time of the whole process, every thread's, user and system.
inline double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Seconds on CLOCK_MONOTONIC, the clock a profile can be recorded with
// (perf record -k CLOCK_MONOTONIC), so printed times line up with its samples.
inline double monotonicSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// From construction on, a 1 ms timer records the longest gap between turns of the event
// loop of the thread it lives on: as wall time and as that thread's own CPU time.
class MainThreadStallMeter {
public:
    MainThreadStallMeter()
    {
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(1);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            m_longestWallMs = std::max(m_longestWallMs, double(m_gap.nsecsElapsed()) / 1e6);
            const double cpu = threadCpuMs();
            m_longestCpuMs = std::max(m_longestCpuMs, cpu - m_cpuAtTurn);
            m_cpuAtTurn = cpu;
            m_gap.restart();
        });
        m_cpuAtTurn = threadCpuMs();
        m_gap.start();
        m_tick.start();
    }

    double longestWallMs() const { return m_longestWallMs; }
    double longestCpuMs() const { return m_longestCpuMs; }

private:
    QTimer m_tick;
    QElapsedTimer m_gap;
    double m_cpuAtTurn = 0;
    double m_longestWallMs = 0;
    double m_longestCpuMs = 0;
};

struct Stall {
    double wallMs = 0;
    double busyMs = 0;
};

// Runs the event loop until `done`, measuring the longest stall meanwhile.
template <typename Condition>
Stall longestStallUntil(Condition done)
{
    const MainThreadStallMeter meter;
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return {meter.longestWallMs(), meter.longestCpuMs()};
}

} // namespace ferrow::bench
