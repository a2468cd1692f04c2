// The executable's entry: the one place that composes the production services (X11,
// the keyring, the network, the hosted project) and this build's views.
#include "TavrinViews.h"

#include "app/AppDelegate.h"
#include "app/AppEnvironment.h"
#include "app/ProcessMemory.h"
#include "app/QuitSignals.h"
#include "app/SettingsStore.h"
#include "app/SingleInstance.h"
#include "backend/LibsecretStore.h"
#include "backend/NetworkSession.h"
#include "diagnostics/CrashReporter.h"
#include "diagnostics/LocalCrashSdk.h"
#include "platform/FeedUpdater.h"
#include "platform/LogindWakeNotifier.h"
#include "platform/MessageBoxFatalAlert.h"
#include "platform/QtPasteboard.h"
#include "platform/X11ShortcutRegistry.h"
#include "platform/X11SourceAppResolver.h"
#include "platform/X11WindowFocus.h"
#include "platform/XTestSyntheticInput.h"
#include "platform/XdgAutostartLoginItem.h"
#include "screenshots/PanelSnapshot.h"
#include "support/Brand.h"

#include <QApplication>
#include <QSettings>

#include <xcb/xcb.h>

#include <cstdio>
#include <exception>

namespace {

// Qt aborts with a terse message when it cannot reach a display; say plainly what is
// missing instead and fail with a status scripts can test.
bool haveDisplay()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return true; // offscreen and other explicit platforms need no X server
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "%s needs an X11 desktop: DISPLAY is not set, so there is no display to run on.\n",
                     qPrintable(ferrow::Brand::name()));
        return false;
    }
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const bool ok = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (!ok)
        std::fprintf(stderr, "%s cannot open the X11 display \"%s\".\n", qPrintable(ferrow::Brand::name()),
                     qgetenv("DISPLAY").constData());
    return ok;
}

// The crash-report layer for this process; CrashReporter starts it only while the user
// has opted in and an endpoint is configured.
struct CrashReportLayer {
    CrashReportLayer() { ferrow::CrashReporter::setSdk(&sdk); }
    ~CrashReportLayer() { ferrow::CrashReporter::setSdk(nullptr); }
    ferrow::LocalCrashSdk sdk;
};

// Launches with the environment the factory makes and runs the event loop. The delegate
// and every window it shows (the panel, Settings, onboarding) end here, when this returns:
// they read the environment while they close, so the caller ends it only afterwards.
int launchAndRun(QApplication &app, ferrow::AppDelegate::Services services, ferrow::TavrinViews &views,
                 const std::exception_ptr &startupFailure)
{
    using namespace ferrow;
    AppDelegate delegate(services, views);
    views.setOpenSettings([&delegate] { delegate.showSettings(); });
    AppEnvironment *const environment = AppEnvironment::shared();
    delegate.setStartupFailure(startupFailure);
    if (!delegate.applicationDidFinishLaunching(environment, QCoreApplication::arguments()))
        return delegate.exitStatus();
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &delegate, [&delegate](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive)
            delegate.applicationDidBecomeActive();
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
    // A logout may end the X connection before the event loop returns: do the quit's
    // housekeeping when the session manager asks to save. The logout may still be
    // cancelled, so the application keeps running as before.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &delegate, &AppDelegate::commitData);
    return app.exec();
}

// Builds the services and the on-disk environment, launches and runs the event loop.
int run(QApplication &app)
{
    using namespace ferrow;
    app.setApplicationName(Brand::name());
    app.setApplicationVersion(QStringLiteral(FERROW_APP_VERSION));
    QuitSignals quitSignals;
    CrashReportLayer crashReports;

    SettingsStore::preparePrivateFile(AppDelegate::standardSettingsPath());
    QSettings defaults(AppDelegate::standardSettingsPath(), QSettings::IniFormat);
    QtPasteboard pasteboard;
    X11SourceAppResolver sourceApps;
    XTestSyntheticInput input;
    X11WindowFocus focus;
    X11ShortcutRegistry shortcuts(defaults);
    XdgAutostartLoginItem loginItem(Brand::bundlePrefix(), Brand::name());
    FeedUpdater updater(defaults);
    LogindWakeNotifier wake;
    MessageBoxFatalAlert alert;
    NetworkSession network;
    TavrinViews views;

    const PlatformServices platform{&pasteboard, &sourceApps, &input, &focus, &shortcuts, &loginItem};
    const BackendServices backend{SupabaseConfig::production(), std::make_shared<LibsecretStore>(), &network, {}, {}};
    std::exception_ptr startupFailure; // kept so the alert can say what failed
    AppEnvironment::setSharedFactory([platform, backend, &defaults, &startupFailure] {
        try {
            return AppEnvironment::create(platform, backend, defaults);
        } catch (...) {
            startupFailure = std::current_exception();
            throw;
        }
    });
    const int status = launchAndRun(app, {platform, &updater, &wake, &alert}, views, startupFailure);
    AppEnvironment::endShared();
    return status;
}

// The screenshot mode: the launch's first step, with none of the desktop, keyring,
// network or settings services built, so nothing of the user's is opened.
int runScreenshots(QApplication &app)
{
    using namespace ferrow;
    app.setApplicationName(Brand::name());
    app.setApplicationVersion(QStringLiteral(FERROW_APP_VERSION));
    TavrinViews views;
    AppDelegate delegate({}, views);
    delegate.applicationDidFinishLaunching(nullptr, QCoreApplication::arguments());
    return delegate.exitStatus();
}

} // namespace

int main(int argc, char **argv)
{
    // Decided before the application object exists: it picks the display platform.
    const bool screenshots = ferrow::PanelSnapshot::isRequested(argc, argv);
    if (screenshots)
        ferrow::PanelSnapshot::prepareProcess();
    else if (!haveDisplay())
        return 2;
    if (ferrow::SingleInstance::anotherCopyIsRunning(argc, argv))
        return 0;
    ferrow::ProcessMemory::keepLargeBuffersReturnable();
    QApplication app(argc, argv);
    return screenshots ? runScreenshots(app) : run(app);
}
