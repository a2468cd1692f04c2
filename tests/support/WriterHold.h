#pragma once

#include "db/DatabaseWriter.h"

#include <atomic>
#include <chrono>
#include <semaphore>
#include <thread>

namespace ferrow::test {

// Holds the database's one writer on another thread, inside a write, until released: what a
// prune batch or a sync page does to everything that writes. A call made meanwhile that waits
// for the writer on the calling thread shows as the hold giving up after its bound.
//
//   holder thread:  write { ─ held ───────────── released? ─ }
//   test thread:          └ call under test ┘  release()
template<typename Database>
class WriterHold {
public:
    explicit WriterHold(Database &database)
        : m_holder([this, &database] {
              database.writer().write([this](auto &) {
                  m_writing.release();
                  // Bounded, so a call that waits for the writer cannot hang the test.
                  m_gaveUp = !m_gate.try_acquire_for(std::chrono::seconds(10));
              });
          })
    {
        m_writing.acquire();
    }
    ~WriterHold() { release(); }

    WriterHold(const WriterHold &) = delete;
    WriterHold &operator=(const WriterHold &) = delete;

    // Lets the write finish; true when it had to give up waiting (the call under test blocked).
    bool release()
    {
        if (m_holder.joinable()) {
            m_gate.release();
            m_holder.join();
        }
        return m_gaveUp;
    }
    bool gaveUp() const { return m_gaveUp; }

private:
    std::binary_semaphore m_writing{0};
    std::binary_semaphore m_gate{0};
    std::atomic<bool> m_gaveUp = false;
    std::thread m_holder;
};

} // namespace ferrow::test
