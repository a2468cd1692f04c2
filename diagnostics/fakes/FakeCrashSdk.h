#pragma once

#include "diagnostics/CrashSdk.h"

#include <QList>

namespace ferrow {

// A crash-report layer that records what it is asked and sends nothing: for tests of
// whoever drives CrashReporter. Fails start on command.
class FakeCrashSdk : public CrashSdk {
public:
    bool start(const std::function<void(CrashOptions &)> &configure) override
    {
        CrashOptions options;
        configure(options);
        startedWith.append(options);
        return !failStart;
    }
    void close() override { ++closeCount; }
    void addBreadcrumb(const CrashBreadcrumb &breadcrumb) override { breadcrumbs.append(breadcrumb); }
    void discardPendingReports() override { ++discardCount; }

    QList<CrashOptions> startedWith;
    QList<CrashBreadcrumb> breadcrumbs;
    int closeCount = 0;
    int discardCount = 0;
    bool failStart = false;
};

} // namespace ferrow
