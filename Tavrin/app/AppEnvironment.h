#pragma once

#include "AppTimings.h"
#include "BackendServices.h"
#include "ClipboardMonitor.h"
#include "HotkeyManager.h"
#include "Housekeeping.h"
#include "LiveLists.h"
#include "PanelState.h"
#include "PanelFilter.h"
#include "PasteService.h"
#include "PlatformServices.h"
#include "SettingsStore.h"

#include "store/AppDatabase.h"
#include "sync/Account.h"
#include "store/BlobStore.h"
#include "store/ClipKind.h"
#include "store/ClipboardItem.h"
#include "store/Folder.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace ferrow {

class UpdateController;

// The composition root and the history panel's model. It owns the database, the blob
// store, the settings, the account controller, the capture loop, the paste service and the
// shortcut manager, and offers the views one face over three parts: the two live lists
// (newest 500 clips, all pinboards: LiveLists), the panel's state (search, filter,
// selection, preview: PanelState) and housekeeping (retention, blob sweep: Housekeeping),
// with the operations the key map and the views call.
// One per process (shared()); main thread only. Notify signals fire on every assignment,
// also when the value does not change.
class AppEnvironment : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex WRITE setSelectedIndex NOTIFY selectedIndexChanged)
    Q_PROPERTY(bool isPreviewing READ isPreviewing WRITE setPreviewing NOTIFY isPreviewingChanged)
    Q_PROPERTY(bool accessibilityGranted READ accessibilityGranted WRITE setAccessibilityGranted NOTIFY accessibilityGrantedChanged)
    Q_PROPERTY(int panelGeneration READ panelGeneration NOTIFY panelGenerationChanged)

public:
    static constexpr qint64 kRecentLimit = 500;
    static constexpr qint64 kSearchLimit = PanelState::kSearchLimit;

    // Builds the on-disk environment: the database in the data folder, its "Blobs" folder,
    // the settings over `defaults`; then starts retention on the worker (it
    // returns without waiting for it). Throws the first Failure.
    static std::unique_ptr<AppEnvironment> create(PlatformServices platform, BackendServices backend,
                                                  QSettings &defaults, AppTimings timings = {});

    // The process's environment, created on first call by the factory; absent with
    // "-ferrowSnapshot" among the arguments and when creation failed ("Startup failed").
    using Factory = std::function<std::unique_ptr<AppEnvironment>()>;
    static void setSharedFactory(Factory factory);
    static AppEnvironment *shared();
    // At the very end of the process, while the platform services still exist; shared()
    // stays absent afterwards.
    static void endShared();
    static std::unique_ptr<AppEnvironment> makeShared(const QStringList &arguments, const Factory &factory);

    AppEnvironment(AppDatabase database, BlobStore blobs, std::unique_ptr<SettingsStore> settings, bool isSnapshot,
                   PlatformServices platform, BackendServices backend, AppTimings timings = {},
                   QObject *parent = nullptr);
    ~AppEnvironment() override;

    // Starts capture, restores the account, prunes once more and keeps the retention policy
    // applied while running, migrates and registers the global shortcut. Called once by
    // the launch, after the panel closures are set.
    void start();

    const AppDatabase &database() const { return m_database; }
    const BlobStore &blobs() const { return m_blobs; }
    SettingsStore &settings() const { return *m_settings; }
    Account &account() const { return *m_account; }
    ClipboardMonitor &monitor() const { return *m_monitor; }
    const PasteService &paste() const { return m_paste; }
    HotkeyManager &hotkeys() const { return *m_hotkeys; }
    const PlatformServices &platform() const { return m_platform; }
    const BackendServices &backend() const { return m_backend; }
    const AppTimings &timings() const { return m_timings; }
    bool isSnapshot() const { return m_isSnapshot; }
    UpdateController *updates() const { return m_updates; }
    void setUpdates(UpdateController *updates) { m_updates = updates; }

    std::function<void()> showPanel;
    std::function<void()> hidePanel;
    // Whether the history panel holds the keyboard; the panel window answers by default.
    std::function<bool()> isPanelKey;

    // Housekeeping, on a worker (see Housekeeping): errors are logged, never passed on.
    void applyRetention();
    void collectBlobGarbage();
    Housekeeping &housekeeping() const { return *m_housekeeping; }
    // "Clear History" of the menu and the History pane, on the housekeeping worker:
    // unpinned clips become tombstones, then the sweep; the lists follow by observation.
    void clearHistory();
    // The History pane's figures and operations over this history; made on first use.
    class HistoryStorage &historyStorage();
    // Puts a secret (the recovery key) on the clipboard, marked concealed, as this
    // application's own write: capture never records it.
    void copyConcealed(const QString &secret);

private:
    class DatabaseHistoryStorage *m_historyStorage = nullptr; // a child, made by historyStorage()

public:

    // --- panel model ---
    const QList<ClipboardItem> &recentItems() const { return m_lists->recentItems(); }
    const QList<Folder> &folderList() const { return m_lists->folderList(); }
    const QList<ClipboardItem> &searchResults() const { return m_panel->searchResults(); }
    QString searchText() const { return m_panel->searchText(); }
    void setSearchText(const QString &text) { m_panel->setSearchText(text); }
    PanelFilter filter() const { return m_panel->filter(); }
    void setFilter(const PanelFilter &filter) { m_panel->setFilter(filter); }
    int selectedIndex() const { return m_panel->selectedIndex(); }
    void setSelectedIndex(int index) { m_panel->setSelectedIndex(index); }
    bool isPreviewing() const { return m_panel->isPreviewing(); }
    void setPreviewing(bool previewing) { m_panel->setPreviewing(previewing); }
    bool accessibilityGranted() const { return m_accessibilityGranted; }
    void setAccessibilityGranted(bool granted);
    int panelGeneration() const { return m_panelGeneration; }
    void raisePanelGeneration();

    bool isSearching() const { return m_panel->isSearching(); }
    // See PanelState: actions on the list wait for the answer to the field's text.
    void whenListCurrent(std::function<void()> action) { m_panel->whenListCurrent(std::move(action)); }
    void dropWaitingActions() { m_panel->dropWaitingActions(); }
    // Computed once per change of its inputs; the reference stays valid until the next change.
    const QList<ClipboardItem> &visibleItems() const { return m_panel->visibleItems(); }
    std::optional<ClipboardItem> selectedItem() const { return m_panel->selectedItem(); }
    ClipKind kind(const ClipboardItem &item) const;
    // A long text in the recent list is an excerpt (see RecentClips). The reader gives the
    // clip's whole row and may run on any thread; nothing when the clip is gone.
    bool holdsExcerpt(const ClipboardItem &item) const;
    std::function<std::optional<ClipboardItem>()> wholeItemReader(const QString &id) const;
    QString title(const PanelFilter &filter) const;
    QString symbol(const PanelFilter &filter) const;
    std::optional<QString> folderName(const ClipboardItem &item) const;

    void moveSelection(int columns, int rows) { m_panel->moveSelection(columns, rows); }
    void cycleFilter(bool forward) { m_panel->cycleFilter(forward); }
    void togglePreview() { m_panel->togglePreview(); }
    void togglePanel();
    // Pastes the selected clip of the list that answers the field's text: at once, or as
    // soon as that answer is shown.
    void pasteSelected(std::optional<bool> plainTextOnly = std::nullopt);
    void copySelectedWithoutPasting();
    void deleteSelected();
    void toggleSelectedPin();
    void createFolder(const QString &name);
    void deleteFolder(const Folder &folder);

Q_SIGNALS:
    void recentItemsChanged();
    void folderListChanged();
    void searchResultsChanged();
    void searchTextChanged();
    void filterChanged();
    void selectedIndexChanged();
    void isPreviewingChanged();
    void accessibilityGrantedChanged();
    void panelGenerationChanged();

private:
    void wireParts();
    void requestSync();
    void markOwnWrite();
    void pasteSelectedNow(std::optional<bool> plainTextOnly);
    // Calls `then` with the item's whole row: at once, or, for an excerpt, once a worker
    // has read it (not at all when the clip went meanwhile).
    void withWholeItem(const ClipboardItem &item, std::function<void(const ClipboardItem &)> then);

    AppDatabase m_database;
    BlobStore m_blobs;
    std::unique_ptr<SettingsStore> m_settings;
    PlatformServices m_platform;
    BackendServices m_backend;
    AppTimings m_timings;
    bool m_isSnapshot;
    std::unique_ptr<HotkeyManager> m_hotkeys;
    std::unique_ptr<Housekeeping> m_housekeeping;
    std::unique_ptr<Account> m_account;
    std::unique_ptr<ClipboardMonitor> m_monitor;
    PasteService m_paste;
    UpdateController *m_updates = nullptr;

    std::unique_ptr<LiveLists> m_lists;
    std::unique_ptr<PanelState> m_panel;
    bool m_accessibilityGranted = false;
    int m_panelGeneration = 0;
    quint64 m_clipboardWrites = 0; // pastes and copies asked for, see withWholeItem
};

} // namespace ferrow
