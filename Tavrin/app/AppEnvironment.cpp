/*
 * Builds and wires the application's composition root. create opens the on-disk database and the
 * Blobs folder, makes the settings and constructs the environment. The constructor assembles
 * shortcuts, housekeeping, paste, the account controller with its authentication client and the
 * capture monitor, then wireParts connects the live lists and panel state to the environment's
 * notify signals. start, called once later, begins capture, restores the account and keeps
 * retention applied. A process-wide slot, filled on the first shared() call, holds the single
 * environment until endShared.
 */
#include "AppEnvironment.h"

#include "AccessibilityPermission.h"
#include "DatabaseHistoryStorage.h"
#include "HistoryPanel.h"
#include "QuitSignals.h"
#include "StoreWrites.h"
#include "TaskLauncher.h"

#include "platform/SyntheticInput.h"
#include "store/ItemRepository.h"
#include "support/Log.h"
#include "sync/AccountController.h"

#include <QCoreApplication>
#include <QDir>

namespace ferrow {

namespace {

// A function-local static, so setSharedFactory must run before the first shared() call; that call
// creates the environment once.
AppEnvironment::Factory &sharedFactory()
{
    static AppEnvironment::Factory factory;
    return factory;
}

// The flag is kept apart from the pointer so that a skipped or failed creation, which leaves the
// pointer empty, is never retried.
struct SharedSlot {
    bool created = false;
    std::unique_ptr<AppEnvironment> environment;
};

SharedSlot &sharedSlot()
{
    static SharedSlot slot;
    return slot;
}

} // namespace

std::unique_ptr<AppEnvironment> AppEnvironment::create(PlatformServices platform, BackendServices backend,
                                                       QSettings &defaults, AppTimings timings)
{
    // Before the event loop runs: a quit signal stops the one-time rebuild of an older file.
    AppDatabase database = AppDatabase::onDisk([] { return !QuitSignals::wasRequested(); });
    // The blob folder lies in the database's default directory, next to the database file.
    BlobStore blobs(QDir(AppDatabase::defaultDirectory()).filePath(QStringLiteral("Blobs")));
    auto settings = std::make_unique<SettingsStore>(defaults, *platform.loginItem);
    auto environment = std::make_unique<AppEnvironment>(std::move(database), std::move(blobs), std::move(settings),
                                                        false, platform, std::move(backend), timings);
    // Retention runs once before the environment is handed back; start queues it again.
    environment->applyRetention();
    return environment;
}

void AppEnvironment::setSharedFactory(Factory factory)
{
    sharedFactory() = std::move(factory);
}

AppEnvironment *AppEnvironment::shared()
{
    // Created once, at the first read, and kept until the end of the process.
    SharedSlot &slot = sharedSlot();
    if (!slot.created) {
        slot.created = true;
        slot.environment = makeShared(QCoreApplication::arguments(), sharedFactory());
    }
    return slot.environment.get();
}

void AppEnvironment::endShared()
{
    // The created flag stays true, so every later shared() returns null instead of building a new
    // environment.
    sharedSlot().environment.reset();
}

std::unique_ptr<AppEnvironment> AppEnvironment::makeShared(const QStringList &arguments, const Factory &factory)
{
    // The screenshot mode and a missing factory both yield null without calling any factory.
    if (arguments.contains(QStringLiteral("-ferrowSnapshot")) || !factory)
        return nullptr;
    try {
        // Only std::exception is caught and logged; anything else thrown leaves this function.
        return factory();
    } catch (const std::exception &error) { // a Failure's what() is its description
        qCCritical(log::app).noquote() << "Startup failed:" << QString::fromUtf8(error.what());
    }
    return nullptr;
}

// Members initialise in declaration order, so m_settings exists before the housekeeping lambda
// captures it and m_blobs before m_paste uses it.
AppEnvironment::AppEnvironment(AppDatabase database, BlobStore blobs, std::unique_ptr<SettingsStore> settings,
                               bool isSnapshot, PlatformServices platform, BackendServices backend,
                               AppTimings timings, QObject *parent)
    : PanelModel(parent), m_database(std::move(database)), m_blobs(std::move(blobs)), m_settings(std::move(settings)),
      m_platform(platform), m_backend(std::move(backend)), m_timings(timings), m_isSnapshot(isSnapshot),
      m_hotkeys(std::make_unique<HotkeyManager>(*platform.shortcuts)),
      m_housekeeping(std::make_unique<Housekeeping>(m_database, m_blobs,
                                                    [settings = m_settings.get()] { return settings->retention(); })),
      m_paste(m_blobs, *platform.pasteboard, *platform.input)
{
    isPanelKey = &HistoryPanel::isKeyWindow;
    // The answer is read once here; later answers come from recheckAccessibility.
    m_accessibilityGranted = AccessibilityPermission::isTrusted(*m_platform.input);
    // The authentication client goes to the account controller, which owns it from here;
    // both keep their secrets in the store they are handed.
    auto *auth = new SupabaseAuth(
        m_backend.config, m_backend.network,
        KeyVault(QStringLiteral("com.kestova.ferrow.session"), QStringLiteral("supabase"), m_backend.secrets));
    auth->setTiming(m_backend.timings.auth);
    AccountController::Services services{
        .database = &m_database,
        .auth = auth,
        .network = m_backend.network,
        .config = m_backend.config,
        .vault = KeyVault(QStringLiteral("com.kestova.ferrow"), QStringLiteral("masterKey"), m_backend.secrets),
        .timing = m_backend.timings.account,
        .realtimeTiming = m_backend.timings.realtime,
        .scheduler = nullptr,
    };
    // A makeAccount supplied by the backend replaces the default account controller built from the
    // same services.
    m_account = m_backend.makeAccount ? m_backend.makeAccount(std::move(services))
                                      : std::make_unique<AccountController>(std::move(services));
    // Parenting the client to whichever account was made ties its deletion to that account.
    auth->setParent(m_account.get());
    // The monitor starts with the ignore list as it is now and then follows later changes through
    // followIgnoreList.
    m_monitor = std::make_unique<ClipboardMonitor>(*platform.pasteboard, *platform.sourceApps,
                                                   ItemRepository(m_database), m_blobs,
                                                   SensitiveContentFilter{m_settings->ignoredBundleIDs()});
    m_monitor->followIgnoreList(*m_settings);
    m_edits = std::make_unique<StoreWrites>();
    // Last, because wireParts connects to m_housekeeping and starts the lists.
    wireParts();
}

AppEnvironment::~AppEnvironment() = default;

void AppEnvironment::start()
{
    m_monitor->start(m_timings.capturePoll);
    TaskLauncher::start(this, [account = QPointer(m_account.get())]() -> QCoro::Task<> {
        if (account)
            co_await account->restore();
    });
    // Queued, so this retention pass runs once the event loop is turning rather than inside start.
    QMetaObject::invokeMethod(this, &AppEnvironment::applyRetention, Qt::QueuedConnection);
    m_housekeeping->keepApplying(m_timings.retentionAfterChange, m_timings.retentionInterval);
    m_hotkeys->migrateOnce(m_settings->defaults());
    // The shortcut closure holds a QPointer, so a press after the environment is destroyed does
    // nothing.
    m_hotkeys->registerToggle([self = QPointer(this)] {
        if (self)
            self->togglePanel();
    });
}

void AppEnvironment::wireParts()
{
    // The recent list keeps at most kRecentLimit (500) clips.
    m_lists = std::make_unique<LiveLists>(m_database, kRecentLimit, PanelState::kFilterLimit);
    m_panel = std::make_unique<PanelState>(m_database, *m_lists);
    // The panel state reacts to a new list first and passes it on, so the views find the
    // visible list and the selection already current.
    connect(m_panel.get(), &PanelState::recentItemsChanged, this, &AppEnvironment::recentItemsChanged);
    connect(m_lists.get(), &LiveLists::folderListChanged, this, &AppEnvironment::folderListChanged);
    connect(m_lists.get(), &LiveLists::pinboardCountsChanged, this, &AppEnvironment::pinboardCountsChanged);
    // The lists report only changed values; a local edit they do not show must still sync.
    connect(m_lists.get(), &LiveLists::localDataChanged, this, &AppEnvironment::requestSync);
    // A capture or a pull may take the history past the retention limit.
    connect(m_lists.get(), &LiveLists::localDataChanged, m_housekeeping.get(), &Housekeeping::historyChanged);
    connect(m_housekeeping.get(), &Housekeeping::clearStarted, m_panel.get(), &PanelState::clearStarted);
    connect(m_housekeeping.get(), &Housekeeping::clearEnded, m_panel.get(), &PanelState::clearEnded);
    connect(m_panel.get(), &PanelState::searchTextChanged, this, &AppEnvironment::searchTextChanged);
    connect(m_panel.get(), &PanelState::searchResultsChanged, this, &AppEnvironment::searchResultsChanged);
    connect(m_panel.get(), &PanelState::filterChanged, this, &AppEnvironment::filterChanged);
    connect(m_panel.get(), &PanelState::selectedIndexChanged, this, &AppEnvironment::selectedIndexChanged);
    connect(m_panel.get(), &PanelState::isPreviewingChanged, this, &AppEnvironment::isPreviewingChanged);
    // The lists start only after every connection is made, so their first emissions already reach
    // the environment's signals.
    m_lists->start();
}

void AppEnvironment::requestSync()
{
    TaskLauncher::start(this, [account = QPointer(m_account.get())]() -> QCoro::Task<> {
        if (account)
            co_await account->syncAfterLocalChange();
    });
}

void AppEnvironment::applyRetention()
{
    m_housekeeping->applyRetention();
}

void AppEnvironment::collectBlobGarbage()
{
    m_housekeeping->collectBlobGarbage();
}

void AppEnvironment::clearHistory()
{
    m_housekeeping->clearHistory();
}

HistoryStorage &AppEnvironment::historyStorage()
{
    if (!m_historyStorage) {
        // Made on first use as a child of this object, so it is deleted with the environment; the
        // connection refreshes its figures whenever the recent list changes.
        m_historyStorage = new DatabaseHistoryStorage(m_database, m_blobs, *m_housekeeping, this);
        connect(this, &AppEnvironment::recentItemsChanged, m_historyStorage, &HistoryStorage::figuresMayHaveChanged);
    }
    return *m_historyStorage;
}

void AppEnvironment::recheckAccessibility()
{
    setAccessibilityGranted(AccessibilityPermission::isTrusted(*m_platform.input));
}

AccessibilityStatus AppEnvironment::accessibilityStatus()
{
    return {
        .isGranted = [this] { return accessibilityGranted(); },
        .recheck = [this] { recheckAccessibility(); },
        .watch =
            [this](QObject *context, std::function<void()> onChange) {
                // With `context` as the connection's context, the handler stops once `context` is
                // destroyed.
                connect(this, &AppEnvironment::accessibilityGrantedChanged, context, std::move(onChange));
            },
    };
}

void AppEnvironment::copyConcealed(const QString &secret)
{
    // Marked before the write, so capture treats the new clipboard content as this application's
    // own.
    markOwnWrite();
    m_paste.writeConcealed(secret);
}

} // namespace ferrow
