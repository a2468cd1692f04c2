/*
 * Keeps crash-reporting state in one function-local static that every call shares. Start turns
 * reporting on only if the endpoint variable was set when first read and reporting is not already
 * on; it counts each real start and keeps the release name. Stop clears only the flag.
 */
#include "CrashReporterStandIn.h"

namespace ferrow::standin {

namespace {
struct CrashState {
    bool running = false;
    int starts = 0;
    QString releaseName;
};
CrashState &crashState()
{
    static CrashState state;
    return state;
}
bool hasEndpoint()
{
    // Read on the first call only; later changes to the environment are never seen.
    static const bool configured = !qEnvironmentVariableIsEmpty("FERROW_CRASH_REPORT_URL");
    return configured;
}
} // namespace

void CrashReporter::start(const QString &releaseName)
{
    CrashState &state = crashState();
    if (state.running || !hasEndpoint())
        return;
    state.running = true;
    ++state.starts;
    state.releaseName = releaseName;
}

void CrashReporter::stop()
{
    crashState().running = false;
}

bool CrashReporter::isRunning() { return crashState().running; }
int CrashReporter::startCount() { return crashState().starts; }
QString CrashReporter::releaseName() { return crashState().releaseName; }

} // namespace ferrow::standin
