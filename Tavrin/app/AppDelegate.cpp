/*
 * Runs the launch and quit order around one environment. The launch either runs the screenshot
 * mode, shows the fatal alert when no environment came, or gives the environment an update
 * controller, panel closures and a tray and starts it. From then on, tray actions, wake and
 * activation all act through the kept environment. The Settings and onboarding windows are made by
 * the views factory when first needed and owned here; quit and session-save calls hand off to the
 * environment's housekeeping.
 */
#include "AppDelegate.h"

#include "AppEnvironment.h"
#include "AppViews.h"
#include "FatalStartupText.h"
#include "HistoryPanelController.h"
#include "MenuBarView.h"
#include "PanelPlacement.h"
#include "TaskLauncher.h"
#include "UpdateController.h"

#include "diagnostics/CrashReporter.h"
#include "platform/FatalAlert.h"
#include "platform/SyntheticInput.h"
#include "platform/WakeNotifier.h"
#include "support/Brand.h"
#include "support/Log.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

namespace ferrow {

AppDelegate::AppDelegate(Services services, AppViews &views, AppTimings timings, QObject *parent)
    : QObject(parent), m_services(services), m_views(views), m_timings(timings)
{
}

AppDelegate::~AppDelegate()
{
    // The environment outlives the delegate; it must not keep the update controller that
    // ends with it.
    if (m_environment)
        m_environment->setUpdates(nullptr);
}

QString AppDelegate::standardSettingsPath()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // The file sits in a folder named by Brand::dataDirectoryName() inside the generic config
    // location, so the folder name and the file name together form the relative part.
    return QDir(config).filePath(Brand::dataDirectoryName() + QStringLiteral("/ferrow.ini"));
}

bool AppDelegate::applicationDidFinishLaunching(AppEnvironment *environment, const QStringList &arguments)
{
    if (arguments.contains(QStringLiteral("-ferrowSnapshot"))) {
        // Without a folder it is the mode's usage error, not a start without a history.
        m_exitStatus = m_views.runScreenshots(snapshotFolder(arguments).value_or(QString()));
        return false;
    }
    qApp->setQuitOnLastWindowClosed(false); // a tray application: no window keeps it alive
    m_environment = environment;
    // Without an environment the tray is still built, with its state lambda reporting
    // environmentPresent false; after the alert the process ends with status 1.
    if (!m_environment) {
        buildTray();
        presentFatalError();
        m_exitStatus = 1;
        return false;
    }
    // The update controller is handed to the environment before start and before the tray, so the
    // tray's state lambda finds updates present from its first read.
    m_updates = std::make_unique<UpdateController>(*m_services.updater);
    m_environment->setUpdates(m_updates.get());
    // wirePanel sets the showPanel and hidePanel closures before start registers the shortcut that
    // toggles the panel.
    wirePanel();
    m_environment->start();
    buildTray();
    applyCrashReportingSetting();
    qCInfo(log::lifecycle) << "Ferrow launched";
    if (!m_environment->settings().hasCompletedFirstRun())
        showOnboarding();
    // On each wake a task asks the account to treat the app as active again; the QPointer makes a
    // task that outlives the account skip the call, and the connection ends with the environment.
    connect(m_services.wake, &WakeNotifier::woke, m_environment, [env = m_environment] {
        TaskLauncher::start(env, [account = QPointer(&env->account())]() -> QCoro::Task<> {
            if (account)
                co_await account->appBecameActive();
        });
    });
    // The panel controller is the timer's context, so the delayed show is dropped if the
    // controller is destroyed first.
    if (arguments.contains(QStringLiteral("-ferrowOpenPanel")))
        QTimer::singleShot(m_timings.openPanelAtLaunchDelay, m_panelController.get(), &HistoryPanelController::show);
    return true;
}

std::optional<QString> AppDelegate::snapshotFolder(const QStringList &arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("-ferrowSnapshot"));
    // E.g. ["app", "-ferrowSnapshot"] gives at 1 and at + 1 == size 2, so nullopt; ["app",
    // "-ferrowSnapshot", "out"] gives "out".
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    return arguments[at + 1];
}

void AppDelegate::showOnboarding()
{
    // Both pointers are guarded because the finish callback may run after the environment or the
    // delegate has gone.
    const QPointer<AppEnvironment> env(m_environment);
    const QPointer<AppDelegate> self(this);
    m_onboardingWindow = m_views.createOnboardingWindow(*m_environment, [env, self] {
        if (env)
            env->settings().setHasCompletedFirstRun(true);
        // The guide is shown once per install: give its window back, but not from inside
        // the window's own handler that called us.
        if (self)
            QMetaObject::invokeMethod(
                self, [self] { self->m_onboardingWindow.reset(); }, Qt::QueuedConnection);
    });
    // The views factory may return no window; then nothing is shown.
    if (!m_onboardingWindow)
        return;
    // Behind where the panel opens: centred on the screen, the lower edge of the guide and
    // of its frame showed as a strip below a panel opened over it.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        m_onboardingWindow->setGeometry(
            PanelPlacement::behindPanelOn(screen->availableGeometry(), m_onboardingWindow->size()));
    m_onboardingWindow->show();
}

void AppDelegate::showSettings()
{
    // Made on the first call and reused after that; m_environment is dereferenced here, so this
    // needs a successful launch.
    if (!m_settingsWindow)
        m_settingsWindow = m_views.createSettingsWindow(*m_environment);
    m_settingsWindow->show();
    m_settingsWindow->raise();
    m_settingsWindow->activateWindow();
}

void AppDelegate::wirePanel()
{
    m_panelController = std::make_unique<HistoryPanelController>(*m_environment, *m_services.platform.focus, m_views);
    const QPointer<HistoryPanelController> controller(m_panelController.get());
    // The closures hold a QPointer, so once the controller is destroyed they do nothing instead of
    // calling into it.
    m_environment->showPanel = [controller] {
        if (controller)
            controller->show();
    };
    m_environment->hidePanel = [controller] {
        if (controller)
            controller->hide(true);
    };
}

void AppDelegate::applicationDidBecomeActive()
{
    if (m_environment)
        m_environment->recheckAccessibility();
}

void AppDelegate::applicationWillTerminate()
{
    if (!m_environment)
        return;
    m_environment->housekeeping().finish();
}

void AppDelegate::commitData()
{
    if (m_environment)
        m_environment->housekeeping().checkpoint();
}

void AppDelegate::presentFatalError()
{
    const FatalStartupText text = FatalStartupText::forFailure(m_startupFailure, Brand::dataDirectoryPath());
    m_services.alert->present(text.message, text.informative);
}

void AppDelegate::applyCrashReportingSetting()
{
    const QString version = QCoreApplication::applicationVersion();
    // An empty application version becomes "0", giving "<bundle prefix>@0" as the release name.
    const QString release = Brand::bundlePrefix() + QLatin1Char('@') + (version.isEmpty() ? QStringLiteral("0") : version);
    auto follow = [this, release] {
        const bool on = m_environment->settings().crashReporting();
        // m_lastCrashReporting starts empty, so the first call always starts or stops the
        // reporter; later equal values leave it alone, so start is never repeated for an unchanged
        // setting.
        if (m_lastCrashReporting == on)
            return; // repeated equal values are ignored
        m_lastCrashReporting = on;
        if (on)
            CrashReporter::start(release);
        else
            CrashReporter::stop();
    };
    follow();
    connect(&m_environment->settings(), &SettingsStore::crashReportingChanged, this, follow);
}

void AppDelegate::buildTray()
{
    // The tray calls this lambda for fresh state, and it tolerates an absent environment by
    // leaving the environment fields at their defaults.
    auto state = [this] {
        MenuBarState s;
        s.productName = Brand::name();
        s.environmentPresent = m_environment != nullptr;
        if (m_environment) {
            s.isCapturing = m_environment->monitor().isRunning();
            s.hasUpdates = m_environment->updates() != nullptr;
            s.canCheckForUpdates = s.hasUpdates && m_environment->updates()->canCheckForUpdates();
            s.shortcutHint = m_environment->hotkeys().shortcutHint();
        }
        return s;
    };
    m_tray = std::make_unique<MenuBarView>(state, [this](MenuBarAction action) { performMenuAction(action); });
    m_tray->show();
}

void AppDelegate::performMenuAction(MenuBarAction action)
{
    switch (action) {
    case MenuBarAction::OpenHistory:
        if (m_environment->showPanel)
            m_environment->showPanel();
        break;
    case MenuBarAction::ToggleCapture:
        // Turning capture back on uses the same poll interval as the environment's own start.
        if (m_environment->monitor().isRunning())
            m_environment->monitor().stop();
        else
            m_environment->monitor().start(m_timings.capturePoll);
        break;
    case MenuBarAction::ClearHistory:
        m_environment->clearHistory();
        break;
    case MenuBarAction::Preferences:
        showSettings();
        break;
    case MenuBarAction::CheckForUpdates:
        if (m_environment->updates())
            m_environment->updates()->checkForUpdates();
        break;
    case MenuBarAction::Quit:
        QCoreApplication::quit();
        break;
    case MenuBarAction::None:
        break;
    }
}

} // namespace ferrow
