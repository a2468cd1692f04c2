#pragma once

#include <chrono>
#include <functional>

// Wall-clock milliseconds on the steady clock, for timed runs.
namespace ferrow::bench {

using SteadyClock = std::chrono::steady_clock;

inline double millisecondsSince(SteadyClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

// How long `run` takes.
inline double millisecondsOf(const std::function<void()> &run)
{
    const auto start = SteadyClock::now();
    run();
    return millisecondsSince(start);
}

} // namespace ferrow::bench
