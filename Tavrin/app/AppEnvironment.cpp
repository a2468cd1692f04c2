#include "AppEnvironment.h"

#include "AccessibilityPermission.h"
#include "HistoryPanel.h"
#include "TaskLauncher.h"

#include "db/Statement.h"
#include "platform/SyntheticInput.h"
#include "store/ClipClassifier.h"
#include "store/FolderRepository.h"
#include "store/ItemRepository.h"
#include "support/Log.h"

#include <QCoreApplication>
#include <QDir>

namespace ferrow {

namespace {

AppEnvironment::Factory &sharedFactory()
{
    static AppEnvironment::Factory factory;
    return factory;
}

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

std::unique_ptr<AppEnvironment> AppEnvironment::create(PlatformServices platform, QSettings &defaults,
                                                       AppTimings timings)
{
    AppDatabase database = AppDatabase::onDisk();
    BlobStore blobs(QDir(AppDatabase::defaultDirectory()).filePath(QStringLiteral("Blobs")));
    auto settings = std::make_unique<SettingsStore>(defaults, *platform.loginItem);
    auto environment = std::make_unique<AppEnvironment>(std::move(database), std::move(blobs), std::move(settings),
                                                        false, platform, timings);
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
    sharedSlot().environment.reset();
}

std::unique_ptr<AppEnvironment> AppEnvironment::makeShared(const QStringList &arguments, const Factory &factory)
{
    if (arguments.contains(QStringLiteral("-ferrowSnapshot")) || !factory)
        return nullptr;
    try {
        return factory();
    } catch (const std::exception &error) { // a Failure's what() is its description
        qCCritical(log::app).noquote() << "Startup failed:" << QString::fromUtf8(error.what());
    }
    return nullptr;
}

AppEnvironment::AppEnvironment(AppDatabase database, BlobStore blobs, std::unique_ptr<SettingsStore> settings,
                               bool isSnapshot, PlatformServices platform, AppTimings timings, QObject *parent)
    : QObject(parent), m_database(std::move(database)), m_blobs(std::move(blobs)), m_settings(std::move(settings)),
      m_platform(platform), m_timings(timings), m_isSnapshot(isSnapshot),
      m_hotkeys(std::make_unique<HotkeyManager>(*platform.shortcuts)), m_network(std::make_unique<NetworkSession>()),
      m_paste(m_blobs, *platform.pasteboard, *platform.input)
{
    isPanelKey = &HistoryPanel::isKeyWindow;
    m_accessibilityGranted = AccessibilityPermission::isTrusted(*m_platform.input);
    // The authentication client goes to the account controller; the environment keeps
    // only the network stack they share.
    auto auth = std::make_unique<SupabaseAuth>(
        SupabaseConfig::production(), m_network.get(),
        KeyVault(QStringLiteral("com.kestova.ferrow.session"), QStringLiteral("supabase")));
    m_account = std::make_unique<AccountController>(
        m_database, std::move(auth), KeyVault(QStringLiteral("com.kestova.ferrow"), QStringLiteral("masterKey")));
    m_monitor = std::make_unique<ClipboardMonitor>(*platform.pasteboard, *platform.sourceApps,
                                                   ItemRepository(m_database), m_blobs,
                                                   SensitiveContentFilter{m_settings->ignoredBundleIDs()});
    m_monitor->followIgnoreList(*m_settings);
    observeDatabase();
}

AppEnvironment::~AppEnvironment() = default;

void AppEnvironment::start()
{
    m_monitor->start(m_timings.capturePoll);
    TaskLauncher::start(this, [account = QPointer(m_account.get())]() -> QCoro::Task<> {
        if (account)
            co_await account->restore();
    });
    QMetaObject::invokeMethod(this, &AppEnvironment::applyRetention, Qt::QueuedConnection);
    m_hotkeys->migrateOnce(m_settings->defaults());
    m_hotkeys->registerToggle([self = QPointer(this)] {
        if (self)
            self->togglePanel();
    });
}

void AppEnvironment::observeDatabase()
{
    const QPointer<AppEnvironment> self(this);
    std::vector<ObservationToken> tokens;
    tokens.push_back(ItemRepository(m_database).observeRecent(kRecentLimit).start(
        m_database.writer(), this,
        [](const Failure &failure) {
            qCCritical(log::app).noquote() << "Item observation failed:" << failure.description();
        },
        [self](const QList<ClipboardItem> &items) {
            if (self)
                self->onRecentItems(items);
        }));
    tokens.push_back(FolderRepository(m_database).observeAll().start(
        m_database.writer(), this,
        [](const Failure &failure) {
            qCCritical(log::app).noquote() << "Folder observation failed:" << failure.description();
        },
        [self](const QList<Folder> &folders) {
            if (self)
                self->onFolders(folders);
        }));
    m_observers = std::move(tokens);
}

void AppEnvironment::onRecentItems(const QList<ClipboardItem> &items)
{
    QHash<QString, ClipKind> kinds;
    kinds.reserve(items.size());
    for (const ClipboardItem &item : items) {
        const auto cached = m_kinds.constFind(item.id);
        kinds.insert(item.id, cached != m_kinds.cend() ? *cached : ClipClassifier::kind(item));
    }
    m_kinds = std::move(kinds);
    m_recentItems = items;
    Q_EMIT recentItemsChanged();
    requestSync();
    if (!m_searchText.isEmpty())
        runSearch();
    clampSelection();
}

void AppEnvironment::onFolders(const QList<Folder> &folders)
{
    m_folderList = folders;
    Q_EMIT folderListChanged();
    if (m_filter.which == PanelFilter::Case::folder) {
        const bool present = std::any_of(folders.cbegin(), folders.cend(),
                                         [&](const Folder &f) { return f.id == m_filter.folderID; });
        if (!present) {
            setFilter(PanelFilter::all());
            setSelectedIndex(0);
        }
    }
    requestSync();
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
    QStringList names;
    try {
        names = ItemRepository(m_database).prune(m_settings->retention());
    } catch (const Failure &failure) {
        qCCritical(log::app).noquote() << "Retention failed:" << failure.description();
        return;
    }
    for (const QString &name : std::as_const(names))
        m_blobs.remove(name);
    if (!names.isEmpty())
        qCInfo(log::app) << "Retention pruned" << names.size() << "blobs";
}

void AppEnvironment::collectBlobGarbage()
{
    QSet<QString> referenced;
    try {
        referenced = m_database.writer().read([](Connection &db) {
            QSet<QString> names;
            Statement statement(db, QStringLiteral("SELECT blobPath FROM item WHERE deletedAt IS NULL AND blobPath IS NOT NULL"));
            while (statement.step())
                names.insert(statement.text(0));
            return names;
        });
    } catch (const Failure &failure) {
        qCCritical(log::app).noquote() << "Blob sweep failed:" << failure.description();
        return;
    }
    m_blobs.collectGarbage(referenced);
}

void AppEnvironment::clearHistory()
{
    try {
        ItemRepository(m_database).clearAll(true);
    } catch (const Failure &) {
        // No confirmation and no message: the sweep still runs, the list shows the truth.
    }
    collectBlobGarbage();
}

} // namespace ferrow
