#pragma once

#include <chrono>

namespace ferrow {

// Every delay of the application core in one place. The defaults are the product's
// values; tests pass shorter ones so nothing waits for real time.
struct AppTimings {
    std::chrono::milliseconds capturePoll{300};
    std::chrono::milliseconds pasteKeystrokeDelay{120};
    std::chrono::milliseconds openPanelAtLaunchDelay{300};
    // While running, retention checks the history this long after a change, and at this
    // interval whether or not anything changed (clips age under a days policy).
    std::chrono::milliseconds retentionAfterChange{1000};
    std::chrono::milliseconds retentionInterval{std::chrono::hours(1)};
};

} // namespace ferrow
