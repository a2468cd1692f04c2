#pragma once

#include <chrono>

namespace ferrow {

// Every delay of the application core in one place. The defaults are the product's
// values; tests pass shorter ones so nothing waits for real time.
struct AppTimings {
    std::chrono::milliseconds capturePoll{300};
    std::chrono::milliseconds pasteKeystrokeDelay{120};
    std::chrono::milliseconds openPanelAtLaunchDelay{300};
};

} // namespace ferrow
