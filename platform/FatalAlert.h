#pragma once

#include <QString>

namespace ferrow {

// The one alert shown when the application cannot start. Main thread only.
class FatalAlert {
public:
    virtual ~FatalAlert() = default;

    // Shows a critical alert with a single "Quit" button and returns once it is
    // dismissed; the caller then ends the process.
    virtual void present(const QString &message, const QString &informativeText) = 0;
};

} // namespace ferrow
