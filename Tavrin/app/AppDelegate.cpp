#include "AppDelegate.h"

#include "AccessibilityPermission.h"
#include "AppEnvironment.h"
#include "FatalStartupText.h"
#include "HistoryPanelController.h"
#include "MenuBarView.h"
#include "QuitSignals.h"
#include "TaskLauncher.h"
#include "UpdateController.h"

#include "platform/FatalAlert.h"
#include "platform/FeedUpdater.h"
#include "platform/LogindWakeNotifier.h"
#include "platform/MessageBoxFatalAlert.h"
#include "platform/QtPasteboard.h"
#include "platform/SyntheticInput.h"
#include "platform/WakeNotifier.h"
#include "platform/X11ShortcutRegistry.h"
#include "platform/X11SourceAppResolver.h"
#include "platform/X11WindowFocus.h"
#include "platform/XTestSyntheticInput.h"
#include "platform/XdgAutostartLoginItem.h"
#include "store/Brand.h"
#include "support/Log.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

namespace ferrow {

AppDelegate::AppDelegate(Services services, AppTimings timings, QObject *parent)
    : QObject(parent), m_services(services), m_timings(timings)
{
}

AppDelegate::~AppDelegate() = default;

QString AppDelegate::standardSettingsPath()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(Brand::dataDirectoryName() + QStringLiteral("/ferrow.ini"));
}

bool AppDelegate::applicationDidFinishLaunching(AppEnvironment *environment, const QStringList &arguments)
{
    if (standin::PanelSnapshot::runIfRequested(arguments))
        return true;
    qApp->setQuitOnLastWindowClosed(false); // a tray application: no window keeps it alive
    m_environment = environment;
    if (!m_environment) {
        buildTray();
        presentFatalError();
        return false;
    }
    m_updates = std::make_unique<UpdateController>(*m_services.updater);
    m_environment->setUpdates(m_updates.get());
    wirePanel();
    m_environment->start();
    buildTray();
    applyCrashReportingSetting();
    qCInfo(log::lifecycle) << "Ferrow launched";
    if (!m_environment->settings().hasCompletedFirstRun()) {
        AppEnvironment *env = m_environment;
        m_onboarding.show(*env, [env] { env->settings().setHasCompletedFirstRun(true); });
    }
    connect(m_services.wake, &WakeNotifier::woke, m_environment, [env = m_environment] {
        TaskLauncher::start(env, [account = QPointer(&env->account())]() -> QCoro::Task<> {
            if (account)
                co_await account->appBecameActive();
        });
    });
    if (arguments.contains(QStringLiteral("-ferrowOpenPanel")))
        QTimer::singleShot(m_timings.openPanelAtLaunchDelay, m_panelController.get(), &HistoryPanelController::show);
    return true;
}

void AppDelegate::wirePanel()
{
    m_panelController = std::make_unique<HistoryPanelController>(*m_environment, *m_services.platform.focus);
    const QPointer<HistoryPanelController> controller(m_panelController.get());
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
        m_environment->setAccessibilityGranted(AccessibilityPermission::isTrusted(*m_services.platform.input));
}

void AppDelegate::applicationWillTerminate()
{
    if (!m_environment)
        return;
    m_environment->applyRetention();
    m_environment->collectBlobGarbage();
}

void AppDelegate::presentFatalError()
{
    const FatalStartupText text = FatalStartupText::forFailure(m_startupFailure, Brand::dataDirectoryPath());
    m_services.alert->present(text.message, text.informative);
}

void AppDelegate::applyCrashReportingSetting()
{
    const QString version = QCoreApplication::applicationVersion();
    const QString release = Brand::bundlePrefix() + QLatin1Char('@') + (version.isEmpty() ? QStringLiteral("0") : version);
    auto follow = [this, release] {
        const bool on = m_environment->settings().crashReporting();
        if (m_lastCrashReporting == on)
            return; // repeated equal values are ignored
        m_lastCrashReporting = on;
        if (on)
            standin::CrashReporter::start(release);
        else
            standin::CrashReporter::stop();
    };
    follow();
    connect(&m_environment->settings(), &SettingsStore::crashReportingChanged, this, follow);
}

void AppDelegate::buildTray()
{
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
        if (m_environment->monitor().isRunning())
            m_environment->monitor().stop();
        else
            m_environment->monitor().start(m_timings.capturePoll);
        break;
    case MenuBarAction::ClearHistory:
        m_environment->clearHistory();
        break;
    case MenuBarAction::Preferences:
        m_preferences.show();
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

int AppDelegate::run(QApplication &app)
{
    app.setApplicationName(Brand::name());
    app.setApplicationVersion(QStringLiteral(FERROW_APP_VERSION));
    QuitSignals quitSignals;

    SettingsStore::preparePrivateFile(standardSettingsPath());
    QSettings defaults(standardSettingsPath(), QSettings::IniFormat);
    QtPasteboard pasteboard;
    X11SourceAppResolver sourceApps;
    XTestSyntheticInput input;
    X11WindowFocus focus;
    X11ShortcutRegistry shortcuts(defaults);
    XdgAutostartLoginItem loginItem(Brand::bundlePrefix(), Brand::name());
    FeedUpdater updater(defaults);
    LogindWakeNotifier wake;
    MessageBoxFatalAlert alert;

    const PlatformServices platform{&pasteboard, &sourceApps, &input, &focus, &shortcuts, &loginItem};
    std::exception_ptr startupFailure; // kept so the alert can say what failed
    AppEnvironment::setSharedFactory([platform, &defaults, &startupFailure] {
        try {
            return AppEnvironment::create(platform, defaults);
        } catch (...) {
            startupFailure = std::current_exception();
            throw;
        }
    });
    AppDelegate delegate({platform, &updater, &wake, &alert});
    AppEnvironment *const environment = AppEnvironment::shared();
    delegate.setStartupFailure(startupFailure);
    if (!delegate.applicationDidFinishLaunching(environment, QCoreApplication::arguments())) {
        AppEnvironment::endShared();
        return 1;
    }
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &delegate, [&delegate](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive)
            delegate.applicationDidBecomeActive();
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
    // A logout may end the X connection before the event loop returns: run the quit path
    // when the session manager announces it.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &delegate, &AppDelegate::applicationWillTerminate);
    const int status = app.exec();
    AppEnvironment::endShared();
    return status;
}

} // namespace ferrow
