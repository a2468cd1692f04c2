#pragma once

#include "CrashOptions.h"

#include <functional>

namespace ferrow {

// The crash-report layer as CrashReporter uses it: start with options, close, breadcrumbs,
// and dropping what is stored but unsent. Main thread only.
class CrashSdk {
public:
    virtual ~CrashSdk() = default;

    // Fills the options through `configure`, then starts catching crashes and sends the
    // reports left by earlier runs. False when it cannot run (no usable endpoint, no spool).
    virtual bool start(const std::function<void(CrashOptions &)> &configure) = 0;
    virtual void close() = 0;
    virtual void addBreadcrumb(const CrashBreadcrumb &breadcrumb) = 0;
    // Removes every stored report that was not sent.
    virtual void discardPendingReports() = 0;
};

} // namespace ferrow
