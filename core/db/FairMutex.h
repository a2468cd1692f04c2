#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace ferrow {

// A mutex that goes to waiting threads in the order they asked for it. A std::mutex lets
// the thread that unlocks take it straight back before a waiter wakes: a worker writing
// batch after batch could keep another writer waiting through many batches, not one.
// Meets the BasicLockable requirements (std::lock_guard).
class FairMutex {
public:
    void lock()
    {
        std::unique_lock lock(m_mutex);
        const std::uint64_t ticket = m_nextTicket++;
        m_turnChanged.wait(lock, [&] { return m_turn == ticket; });
    }

    void unlock()
    {
        {
            std::lock_guard lock(m_mutex);
            ++m_turn;
        }
        m_turnChanged.notify_all();
    }

    // Threads waiting for their turn (for tests).
    int waiting() const
    {
        std::lock_guard lock(m_mutex);
        const std::uint64_t drawn = m_nextTicket - m_turn; // the holder's ticket and the waiters'
        return drawn == 0 ? 0 : int(drawn - 1);
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_turnChanged;
    std::uint64_t m_nextTicket = 0; // the ticket the next caller draws
    std::uint64_t m_turn = 0;       // the ticket that holds the mutex, or the next to get it
};

} // namespace ferrow
