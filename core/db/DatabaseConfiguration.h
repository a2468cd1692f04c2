#pragma once

#include <chrono>
#include <functional>

namespace ferrow {

class Connection;

// Settings shared by every connection a pool or queue opens. Defaults are what the
// history database wants; tests and tools change single fields.
struct DatabaseConfiguration {
    // Enforced at once on every connection (migrations switch it off for their own run).
    bool foreignKeysEnabled = true;
    // Upper bound of concurrently open reader connections of a pool; readers open lazily.
    int maximumReaderCount = 4;
    // How long a connection waits for a lock held by another connection before SQLITE_BUSY.
    std::chrono::milliseconds busyTimeout = std::chrono::seconds(5);
    // Runs once on each new connection after the standard settings (writer and readers).
    std::function<void(Connection &)> prepareConnection;
};

} // namespace ferrow
