#pragma once

#include "CrashSdk.h"
#include "CrashSpool.h"

#include <QList>
#include <QPointer>

#include <chrono>

namespace ferrow {

class CrashUploader;

// Our own crash-report layer: a fatal signal or uncaught exception leaves a report in the
// spool (CrashSignalHandler); the next start sends what is waiting (CrashUploader) through
// the before-send hook. Nothing is written or sent unless it was started with a usable
// endpoint. Main thread only.
class LocalCrashSdk : public CrashSdk {
public:
    explicit LocalCrashSdk(CrashSpool spool = CrashSpool(CrashSpool::defaultFolder()));
    ~LocalCrashSdk() override;

    bool start(const std::function<void(CrashOptions &)> &configure) override;
    void close() override;
    void addBreadcrumb(const CrashBreadcrumb &breadcrumb) override;
    void discardPendingReports() override;

    // Runs the event loop until every report of this start has been sent or has failed, at
    // most `timeout`; false when some are still in flight. For short-lived processes.
    bool waitForUploads(std::chrono::milliseconds timeout);

private:
    CrashSpool m_spool;
    CrashOptions m_options;
    QList<CrashBreadcrumb> m_breadcrumbs;
    QPointer<CrashUploader> m_uploader;
    bool m_running = false;
};

} // namespace ferrow
