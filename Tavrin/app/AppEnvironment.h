#pragma once

#include "AccessibilityStatus.h"
#include "AppTimings.h"
#include "BackendServices.h"
#include "ClipboardMonitor.h"
#include "HotkeyManager.h"
#include "Housekeeping.h"
#include "LiveLists.h"
#include "PanelFilter.h"
#include "PanelModel.h"
#include "PanelState.h"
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

class DatabaseHistoryStorage;
class HistoryStorage;
class StoreWrites;
class UpdateController;

// The composition root and the history panel's production model (see PanelModel). It owns
// the database, the blob store, the settings, the account controller, the capture loop, the
// paste service and the shortcut manager, and offers the views one face over three parts:
// the live lists (newest 500 clips, all pinboards and their counts: LiveLists), the panel's
// state (search, filter, selection, preview: PanelState) and housekeeping (retention, blob
// sweep: Housekeeping), with the operations the key map and the views call.
// One per process (shared()); main thread only. Notify signals fire on every assignment,
// also when the value does not change.
class AppEnvironment : public PanelModel {
    Q_OBJECT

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
    const BlobStore &blobs() const override { return m_blobs; }
    SettingsStore &settings() const { return *m_settings; }
    Account &account() const override { return *m_account; }
    ClipboardMonitor &monitor() const { return *m_monitor; }
    const PasteService &paste() const { return m_paste; }
    HotkeyManager &hotkeys() const { return *m_hotkeys; }
    const PlatformServices &platform() const { return m_platform; }
    const BackendServices &backend() const { return m_backend; }
    const AppTimings &timings() const { return m_timings; }
    bool isSnapshot() const override { return m_isSnapshot; }
    const SourceAppResolver *sourceApps() const override { return m_platform.sourceApps; }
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
    HistoryStorage &historyStorage();
    // Puts a secret (the recovery key) on the clipboard, marked concealed, as this
    // application's own write: capture never records it.
    void copyConcealed(const QString &secret);

    // --- panel model (see PanelModel) ---
    const QList<ClipboardItem> &recentItems() const override { return m_lists->recentItems(); }
    const QList<Folder> &folderList() const override { return m_lists->folderList(); }
    int clipCount(const QString &folderID) const override { return m_lists->clipCount(folderID); }
    const QList<ClipboardItem> &searchResults() const { return m_panel->searchResults(); }
    QString searchText() const override { return m_panel->searchText(); }
    void setSearchText(const QString &text) override { m_panel->setSearchText(text); }
    PanelFilter filter() const override { return m_panel->filter(); }
    void setFilter(const PanelFilter &filter) override { m_panel->setFilter(filter); }
    int selectedIndex() const override { return m_panel->selectedIndex(); }
    void setSelectedIndex(int index) override { m_panel->setSelectedIndex(index); }
    bool isPreviewing() const override { return m_panel->isPreviewing(); }
    void setPreviewing(bool previewing) override { m_panel->setPreviewing(previewing); }
    bool accessibilityGranted() const override { return m_accessibilityGranted; }
    void setAccessibilityGranted(bool granted);
    // Asks the synthetic input again and publishes the answer, also an unchanged one.
    void recheckAccessibility();
    // The answer above as the settings views follow it; a re-check asks the synthetic input.
    AccessibilityStatus accessibilityStatus();
    int panelGeneration() const override { return m_panelGeneration; }
    void raisePanelGeneration();

    bool isSearching() const override { return m_panel->isSearching(); }
    // See PanelState: actions on the list wait for the answer to the field's text.
    void whenListCurrent(std::function<void()> action) override { m_panel->whenListCurrent(std::move(action)); }
    void dropWaitingActions() { m_panel->dropWaitingActions(); }
    // See PanelState: a hidden panel searches nothing and holds no results.
    void suspendSearch() { m_panel->suspendSearch(); }
    void resumeSearch() { m_panel->resumeSearch(); }
    // Computed once per change of its inputs; the reference stays valid until the next change.
    const QList<ClipboardItem> &visibleItems() const override { return m_panel->visibleItems(); }
    std::optional<ClipboardItem> selectedItem() const override { return m_panel->selectedItem(); }
    ClipKind kind(const ClipboardItem &item) const override;
    // A long text in the recent list or in an answer is an excerpt (see ListedClips).
    bool holdsExcerpt(const ClipboardItem &item) const override;
    std::function<std::optional<ClipboardItem>()> wholeItemReader(const QString &id) const override;

    void moveSelection(int columns, int rows) { m_panel->moveSelection(columns, rows); }
    void cycleFilter(bool forward) { m_panel->cycleFilter(forward); }
    void togglePreview() { m_panel->togglePreview(); }
    void togglePanel();
    // Pastes the selected clip of the list that answers the field's text: at once, or as
    // soon as that answer is shown.
    void pasteSelected(std::optional<bool> plainTextOnly = std::nullopt) override;
    void copySelectedWithoutPasting();
    void deleteSelected();
    void toggleSelectedPin();
    void createFolder(const QString &name) override;
    void deleteFolder(const Folder &folder) override;
    void setClipPinned(const QString &id, bool pinned) override;
    void moveClip(const QString &id, const std::optional<QString> &folderID) override;
    void deleteClip(const QString &id) override;
    // Returns once the edits above asked for so far are written; they run on a worker, so
    // the main thread never waits for the store's writer (see StoreWrites).
    void waitForEdits();
    // Hides the panel through the launch's closure, when one is set.
    void closePanel() override;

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
    std::unique_ptr<StoreWrites> m_edits; // the panel's edits, off the main thread
    PasteService m_paste;
    UpdateController *m_updates = nullptr;
    DatabaseHistoryStorage *m_historyStorage = nullptr; // a child, made by historyStorage()

    std::unique_ptr<LiveLists> m_lists;
    std::unique_ptr<PanelState> m_panel;
    bool m_accessibilityGranted = false;
    int m_panelGeneration = 0;
    quint64 m_clipboardWrites = 0; // pastes and copies asked for, see withWholeItem
};

} // namespace ferrow
