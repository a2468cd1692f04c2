#pragma once

// Stand-ins for the Settings window, onboarding, the screenshot mode and crash reporting
// until those join the application. Each does the least the launch relies on.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace ferrow {
class AppEnvironment;
}

namespace ferrow::standin {

namespace PanelSnapshot {
// False unless the arguments ask for the screenshot mode with an output folder; this
// build cannot render one, so that launch says so and ends with status 1.
bool runIfRequested(const QStringList &arguments);
} // namespace PanelSnapshot

// Opens no window yet: the first run stays unfinished until onboarding exists.
class OnboardingWindowController {
public:
    void show(AppEnvironment &environment, std::function<void()> onFinish);
    int showCount() const { return m_showCount; }

private:
    int m_showCount = 0;
};

// Crash reporting needs an endpoint (FERROW_CRASH_REPORT_URL, read once) and a reporting
// layer; without either it stays off. Tracks start and stop so the setting can be followed.
namespace CrashReporter {
void start(const QString &releaseName);
void stop();
bool isRunning();
int startCount();
QString releaseName();
} // namespace CrashReporter

// The Settings window's place: one small window saying the settings are not built yet.
class PreferencesWindow {
public:
    void show();

private:
    QPointer<QWidget> m_window;
};

} // namespace ferrow::standin
