#pragma once

// Stand-in for crash reporting until it joins the application: it does the least the
// launch relies on.

#include <QString>

namespace ferrow::standin {

// Crash reporting needs an endpoint (FERROW_CRASH_REPORT_URL, read once) and a reporting
// layer; without either it stays off. Tracks start and stop so the setting can be followed.
namespace CrashReporter {
void start(const QString &releaseName);
void stop();
bool isRunning();
int startCount();
QString releaseName();
} // namespace CrashReporter

} // namespace ferrow::standin
