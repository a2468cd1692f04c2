#pragma once

#include "AppTimings.h"
#include "MenuBarModel.h"
#include "PlatformServices.h"

#include <QObject>
#include <QStringList>

#include <exception>
#include <memory>
#include <optional>

class QWidget;
class QSettings;

namespace ferrow {

class AppEnvironment;
class AppViews;
class FatalAlert;
class HistoryPanelController;
class MenuBarView;
class UpdateController;
class Updater;
class WakeNotifier;

// The launch and quit order. It wires the composition root to the panel, the tray menu,
// the updater, wake and activation, shows the windows the views factory makes, and runs
// the quit path (retention, then the blob sweep). Main thread; the services, the views
// factory and the environment outlive it: its windows read the environment as they close.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    struct Services {
        PlatformServices platform;
        Updater *updater = nullptr;
        WakeNotifier *wake = nullptr;
        FatalAlert *alert = nullptr;
    };

    AppDelegate(Services services, AppViews &views, AppTimings timings = {}, QObject *parent = nullptr);
    ~AppDelegate() override;

    // The launch with this environment (absent: creation failed or the screenshot mode was
    // asked for). False when the process must end with exitStatus(): the screenshot mode
    // ran, or the launch ended in the fatal alert.
    bool applicationDidFinishLaunching(AppEnvironment *environment, const QStringList &arguments);
    int exitStatus() const { return m_exitStatus; }
    void applicationDidBecomeActive();
    // What stopped the environment's creation, so the fatal alert can name it.
    void setStartupFailure(std::exception_ptr failure) { m_startupFailure = std::move(failure); }
    // Retention, then the blob sweep. Running it again (logout, then quit) finds nothing.
    void applicationWillTerminate();
    // The session manager asks to save (a logout that may still be cancelled, or a
    // checkpoint): the quit's housekeeping, while capture and retention run on.
    void commitData();

    HistoryPanelController *panelController() const { return m_panelController.get(); }
    UpdateController *updates() const { return m_updates.get(); }
    MenuBarView *tray() const { return m_tray.get(); }
    QWidget *onboardingWindow() const { return m_onboardingWindow.get(); }
    QWidget *settingsWindow() const { return m_settingsWindow.get(); }

    // Opens the Settings window, made once by the views factory, and brings it to the front.
    void showSettings();

    // The folder of "-ferrowSnapshot DIR", when the arguments ask for the screenshot mode.
    static std::optional<QString> snapshotFolder(const QStringList &arguments);
    // The settings file of the standard suite: ~/.config/Ferrow/ferrow.ini (XDG config home).
    static QString standardSettingsPath();

private:
    void presentFatalError();
    void applyCrashReportingSetting();
    void wirePanel();
    void performMenuAction(MenuBarAction action);
    void buildTray();
    void showOnboarding();

    Services m_services;
    AppViews &m_views;
    AppTimings m_timings;
    AppEnvironment *m_environment = nullptr;
    std::unique_ptr<UpdateController> m_updates;
    std::unique_ptr<HistoryPanelController> m_panelController;
    std::unique_ptr<MenuBarView> m_tray;
    std::unique_ptr<QWidget> m_onboardingWindow;
    std::unique_ptr<QWidget> m_settingsWindow;
    int m_exitStatus = 0;
    std::optional<bool> m_lastCrashReporting;
    std::exception_ptr m_startupFailure;
};

} // namespace ferrow
