#pragma once

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace ferrow::bench {

// Samples a size (a file's, a folder's) every `interval` on a thread of its own while it
// lives, and keeps the largest seen: what a benchmark's own checks between steps would miss.
class LargestSize {
public:
    LargestSize(std::function<qint64()> size, std::chrono::milliseconds interval)
        : m_size(std::move(size)), m_interval(interval), m_thread([this] { run(); })
    {
    }
    ~LargestSize()
    {
        m_stopping = true;
        m_thread.join();
    }
    LargestSize(const LargestSize &) = delete;
    LargestSize &operator=(const LargestSize &) = delete;

    qint64 largest() const { return m_largest.load(); }

private:
    void run()
    {
        while (!m_stopping) {
            m_largest = std::max(m_largest.load(), m_size());
            std::this_thread::sleep_for(m_interval);
        }
    }

    const std::function<qint64()> m_size;
    const std::chrono::milliseconds m_interval;
    std::atomic<bool> m_stopping = false;
    std::atomic<qint64> m_largest = 0;
    std::thread m_thread; // last: it starts once the rest is set
};

} // namespace ferrow::bench
