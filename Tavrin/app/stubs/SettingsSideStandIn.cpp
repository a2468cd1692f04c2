/*
 * Holds the smallest launch hooks for Settings, onboarding, the screenshot mode and crash
 * reporting. The screenshot check ends the process when it is asked for. Onboarding only counts
 * calls and logs. Crash reporting keeps function-local state that start and stop switch. The
 * Settings window is one widget, built lazily, that later shows raise again.
 */
#include "SettingsSideStandIn.h"

#include "store/Brand.h"
#include "support/Log.h"

#include <QLabel>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>

namespace ferrow::standin {

bool PanelSnapshot::runIfRequested(const QStringList &arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("-ferrowSnapshot"));
    // The flag needs a following argument for the output folder. With no flag, or a trailing
    // -ferrowSnapshot alone, this returns false and the launch goes on.
    if (at < 0 || at + 1 >= arguments.size())
        return false;
    std::fprintf(stderr, "%s: the screenshot mode is not part of this build.\n", qPrintable(Brand::name()));
    std::exit(1);
}

void OnboardingWindowController::show(AppEnvironment &, std::function<void()>)
{
    // The count is the only trace of the call; the finish callback is never invoked.
    ++m_showCount;
    qCInfo(log::lifecycle) << "Onboarding is not part of this build";
}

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
    static const bool configured = !qEnvironmentVariableIsEmpty("FERROW_CRASH_REPORT_URL");
    return configured;
}
} // namespace

void CrashReporter::start(const QString &releaseName)
{
    CrashState &state = crashState();
    // A second start while running neither counts as a start nor replaces the release name.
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

void PreferencesWindow::show()
{
    // The window is built on the first show only; later calls reuse it and bring it forward.
    if (!m_window) {
        m_window = new QWidget(nullptr, Qt::Window);
        // Closing deletes the window, which nulls the QPointer, so the next show builds a fresh
        // one.
        m_window->setAttribute(Qt::WA_DeleteOnClose);
        m_window->setWindowTitle(Brand::name() + QStringLiteral(" Settings"));
        auto *layout = new QVBoxLayout(m_window);
        auto *label = new QLabel(QStringLiteral("The Settings window is not part of this build yet."), m_window);
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label);
        m_window->resize(420, 120);
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

} // namespace ferrow::standin
