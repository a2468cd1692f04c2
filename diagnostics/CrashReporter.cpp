/*
 * Holds the process-wide reporting switch. A static State records the injected layer and whether
 * it runs. start() hands the layer options that turn off every automatic collection and route each
 * report through sanitize(), and stop() closes the layer and purges stored reports.
 */
#include "CrashReporter.h"

#include "CrashSdk.h"

#include "diagnostics/CrashReportPolicy.h"

#include <QtGlobal>

namespace ferrow::CrashReporter {

namespace {

struct State {
    bool running = false;
    CrashSdk *sdk = nullptr;
};

State &state()
{
    // Created on first use and shared by every function here.
    static State s;
    return s;
}


void scrubFrames(CrashStackTrace &trace)
{
    for (CrashFrame &frame : trace.frames) {
        if (frame.fileName)
            frame.fileName = CrashReportPolicy::scrubPaths(*frame.fileName);
        // Local variables and source lines are dropped outright; only file names are kept, with
        // their paths scrubbed.
        frame.vars.reset();
        frame.contextLine.reset();
        frame.preContext.reset();
        frame.postContext.reset();
    }
}

} // namespace

QString dsn()
{
    static const QString value = [] {
        const QString fromEnvironment = qEnvironmentVariable("FERROW_CRASH_REPORT_URL");
        // An empty variable counts as unset and falls back to the build value.
        return fromEnvironment.isEmpty() ? QStringLiteral(FERROW_CRASH_REPORT_URL) : fromEnvironment;
    }();
    return value;
}

bool isRunning()
{
    return state().running;
}

void start(const QString &releaseName)
{
    if (state().running || !state().sdk || dsn().isEmpty())
        return;
    const bool started = state().sdk->start([&](CrashOptions &options) {
        options.dsn = dsn();
        options.releaseName = releaseName;
        options.sendDefaultPii = false;
        options.tracesSampleRate = 0;
        options.enableAutoPerformanceTracing = false;
        options.enableAutoBreadcrumbTracking = false;
        options.enableNetworkBreadcrumbs = false;
        options.maxBreadcrumbs = 0;
        // Drops every breadcrumb, matching the limit of zero.
        options.beforeBreadcrumb = [](const CrashBreadcrumb &) { return std::optional<CrashBreadcrumb>(); };
        options.beforeSend = [](CrashEvent event) { return std::optional<CrashEvent>(std::move(sanitize(event))); };
    });
    // Only a successful start counts as running, so a failed start can be tried again.
    state().running = started;
}

void stop()
{
    if (!state().sdk)
        return;
    if (state().running) {
        state().sdk->close();
        state().running = false;
    }
    // Runs whether or not the layer was running.
    state().sdk->discardPendingReports();
}

CrashEvent &sanitize(CrashEvent &event)
{
    event.user.reset();
    event.serverName.reset();
    event.breadcrumbs.reset();
    event.request.reset();
    event.extra.reset();
    if (event.message)
        event.message = CrashMessage{CrashReportPolicy::redact(event.message->formatted), {}, {}};
    if (event.exceptions) {
        for (CrashException &exception : *event.exceptions)
            exception.value = CrashReportPolicy::redact(exception.value);
    }
    if (event.threads) {
        for (CrashThread &thread : *event.threads) {
            if (thread.stackTrace)
                scrubFrames(*thread.stackTrace);
        }
    }
    if (event.exceptions) {
        for (CrashException &exception : *event.exceptions) {
            if (exception.stackTrace)
                scrubFrames(*exception.stackTrace);
        }
    }
    return event;
}

void setSdk(CrashSdk *sdk)
{
    // Only a running old layer is closed; its pending reports are not discarded here.
    if (state().running && state().sdk != sdk) {
        state().sdk->close();
        state().running = false;
    }
    state().sdk = sdk;
}

} // namespace ferrow::CrashReporter
