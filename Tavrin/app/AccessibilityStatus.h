#pragma once

#include <functional>

class QObject;

namespace ferrow {

// Whether automatic paste can work, as the views that show it reach it: the application
// keeps the answer (AppEnvironment::accessibilityStatus fills these in from it).
struct AccessibilityStatus {
    // The answer as last published.
    std::function<bool()> isGranted;
    // Asks the desktop again and publishes the answer, also an unchanged one.
    std::function<void()> recheck;
    // Runs `onChange` after every published answer, for as long as `context` exists.
    std::function<void(QObject *context, std::function<void()> onChange)> watch;
};

} // namespace ferrow
