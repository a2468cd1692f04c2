#pragma once

#include "CrashEvent.h"

#include <QString>

namespace ferrow {

class CrashSdk;

// The crash-report switch the application drives from its setting. Reports are sent only
// while it runs, which needs an endpoint: the environment variable FERROW_CRASH_REPORT_URL,
// else the build setting of the same name, read once per process. Every report passes
// sanitize() on its way out. start, stop and isRunning are for the main thread.
namespace CrashReporter {

QString dsn();
bool isRunning();

// Starts the reporting layer once; a second start does nothing, even with another name.
void start(const QString &releaseName);
// Closes the layer when it runs. Either way, reports not sent yet are removed: with
// reporting off nothing crash-related stays on disk.
void stop();

// The before-send rules: removes the user, server name, breadcrumbs, request and extra
// data, redacts the message and exception values, and scrubs every stack frame. Never
// withholds the report. Callable from any thread.
CrashEvent &sanitize(CrashEvent &event);

// The layer start and stop talk to, owned by the caller and outliving its use: the
// application composes a LocalCrashSdk, tests a recording one. Without one, start and stop
// do nothing, so a process that composed none never catches, stores or sends a report.
// Replacing the layer while it runs closes it first.
void setSdk(CrashSdk *sdk);

} // namespace CrashReporter

} // namespace ferrow
