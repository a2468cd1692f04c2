#pragma once

#include "CrashEvent.h"

#include <QString>

#include <functional>
#include <optional>

namespace ferrow {

// What the reporting layer is started with. The defaults are the layer's own; a configure
// callback given to CrashSdk::start changes what it needs.
struct CrashOptions {
    QString dsn;
    QString releaseName;
    bool sendDefaultPii = true;
    double tracesSampleRate = 1.0;
    bool enableAutoPerformanceTracing = true;
    bool enableAutoBreadcrumbTracking = true;
    bool enableNetworkBreadcrumbs = true;
    int maxBreadcrumbs = 100;
    // Sees every breadcrumb before it is kept; none drops it.
    std::function<std::optional<CrashBreadcrumb>(CrashBreadcrumb)> beforeBreadcrumb;
    // Sees every report before it is sent; none withholds it.
    std::function<std::optional<CrashEvent>(CrashEvent)> beforeSend;
};

} // namespace ferrow
