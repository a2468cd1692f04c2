#pragma once

#include "AppTimings.h"
#include "MenuBarModel.h"
#include "PlatformServices.h"
#include "stubs/SettingsSideStandIn.h"

#include <QObject>
#include <QStringList>

#include <exception>
#include <memory>
#include <optional>

class QApplication;
class QSettings;

namespace ferrow {

class AppEnvironment;
class FatalAlert;
class HistoryPanelController;
class MenuBarView;
class UpdateController;
class Updater;
class WakeNotifier;

// The launch and quit order. It wires the composition root to the panel, the tray menu,
// the updater, wake and activation, and runs the quit path (retention, then the blob
// sweep). Main thread; the services outlive it.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    struct Services {
        PlatformServices platform;
        Updater *updater = nullptr;
        WakeNotifier *wake = nullptr;
        FatalAlert *alert = nullptr;
    };

    AppDelegate(Services services, AppTimings timings = {}, QObject *parent = nullptr);
    ~AppDelegate() override;

    // The launch with this environment (absent: creation failed or the screenshot mode was
    // asked for). False when the launch ended in the fatal alert and the process must end.
    bool applicationDidFinishLaunching(AppEnvironment *environment, const QStringList &arguments);
    void applicationDidBecomeActive();
    // What stopped the environment's creation, so the fatal alert can name it.
    void setStartupFailure(std::exception_ptr failure) { m_startupFailure = std::move(failure); }
    // Retention, then the blob sweep. Running it again (logout, then quit) finds nothing.
    void applicationWillTerminate();

    HistoryPanelController *panelController() const { return m_panelController.get(); }
    UpdateController *updates() const { return m_updates.get(); }
    MenuBarView *tray() const { return m_tray.get(); }
    standin::OnboardingWindowController &onboarding() { return m_onboarding; }

    // Builds the X11 services and the on-disk environment, launches and runs the event loop.
    static int run(QApplication &app);
    // The settings file of the standard suite: ~/.config/Ferrow/ferrow.ini (XDG config home).
    static QString standardSettingsPath();

private:
    void presentFatalError();
    void applyCrashReportingSetting();
    void wirePanel();
    void performMenuAction(MenuBarAction action);
    void buildTray();

    Services m_services;
    AppTimings m_timings;
    AppEnvironment *m_environment = nullptr;
    std::unique_ptr<UpdateController> m_updates;
    std::unique_ptr<HistoryPanelController> m_panelController;
    std::unique_ptr<MenuBarView> m_tray;
    standin::OnboardingWindowController m_onboarding;
    standin::PreferencesWindow m_preferences;
    std::optional<bool> m_lastCrashReporting;
    std::exception_ptr m_startupFailure;
};

} // namespace ferrow
