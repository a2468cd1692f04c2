/*
 * Backs panel views in tests with plain lists. Each setter stores its value, rebuilds the visible
 * list when the value feeds it, and then emits the matching signal, so a handler already reads the
 * new visibleItems. refreshVisible is the only place that builds the visible list, and
 * selectedItem indexes into it.
 */
#pragma once

#include "app/FakeAccount.h"
#include "app/PanelModel.h"

#include "platform/FakeSourceAppResolver.h"
#include "store/BlobStore.h"
#include "store/ClipClassifier.h"

#include <QStringList>

#include <algorithm>
#include <utility>

namespace ferrow {

// A panel model whose lists and state tests set directly, with no database behind it.
// The list shown is the search results while the search text is not blank, else the
// recent clips, through the filter; every list is current at once, so waiting actions
// run at once. Operations are recorded in `operations` and change nothing:
// "paste <id>" ("paste plain <id>" when plain text is asked for), "createFolder <name>",
// "deleteFolder <id>", "pin <id>", "unpin <id>", "move <id> <folder id or none>",
// "delete <id>", "close". Image files are read from the blob store it is given.
class FakePanelModel final : public PanelModel {
public:
    // Tests that show image clips pass a blob store holding their files; otherwise one made from
    // an empty path is used.
    explicit FakePanelModel(BlobStore blobs = BlobStore(QString())) : m_blobs(std::move(blobs)) {}

    QStringList operations;
    FakeSourceAppResolver sourceAppResolver;
    // Mutable because account() is const yet returns a non-const reference.
    mutable FakeAccount fakeAccount;
    // Only reported through isSnapshot(); nothing else in the fake reads it.
    bool snapshot = false;

    void setRecentItems(QList<ClipboardItem> items)
    {
        m_recent = std::move(items);
        // Rebuilt before the signal so handlers see the new clips; setFolders skips this because
        // folders never enter the visible list.
        refreshVisible();
        Q_EMIT recentItemsChanged();
    }
    void setFolders(QList<Folder> folders)
    {
        m_folders = std::move(folders);
        Q_EMIT folderListChanged();
    }
    void setSearchResults(QList<ClipboardItem> items)
    {
        m_results = std::move(items);
        refreshVisible();
        Q_EMIT searchResultsChanged();
    }
    void setAccessibilityGranted(bool granted)
    {
        m_accessibilityGranted = granted;
        Q_EMIT accessibilityGrantedChanged();
    }
    void raisePanelGeneration()
    {
        ++m_generation;
        Q_EMIT panelGenerationChanged();
    }

    const QList<ClipboardItem> &recentItems() const override { return m_recent; }
    const QList<Folder> &folderList() const override { return m_folders; }
    // The recent clips filed in the pinboard: the fake's lists are all it holds.
    int clipCount(const QString &folderID) const override
    {
        // Search results are not counted, even for clips that appear only there.
        return int(std::count_if(m_recent.cbegin(), m_recent.cend(),
                                 [&](const ClipboardItem &item) { return item.folderID == folderID; }));
    }
    QString searchText() const override { return m_searchText; }
    void setSearchText(const QString &text) override
    {
        m_searchText = text;
        // Rebuilt at once, because the text decides whether the recent clips or the search results
        // feed the visible list.
        refreshVisible();
        Q_EMIT searchTextChanged();
    }
    PanelFilter filter() const override { return m_filter; }
    void setFilter(const PanelFilter &filter) override
    {
        m_filter = filter;
        refreshVisible();
        Q_EMIT filterChanged();
    }
    int selectedIndex() const override { return m_selectedIndex; }
    void setSelectedIndex(int index) override
    {
        // Neither checked nor clamped; an index outside visibleItems is kept and only makes
        // selectedItem return nothing.
        m_selectedIndex = index;
        Q_EMIT selectedIndexChanged();
    }
    bool isPreviewing() const override { return m_previewing; }
    void setPreviewing(bool previewing) override
    {
        m_previewing = previewing;
        Q_EMIT isPreviewingChanged();
    }
    bool accessibilityGranted() const override { return m_accessibilityGranted; }
    int panelGeneration() const override { return m_generation; }

    // When searchQuery yields no query from the text, the recent clips are shown instead of the
    // results.
    bool isSearching() const override { return !searchQuery(m_searchText).isEmpty(); }
    // Runs the action before returning, since these lists are always current.
    void whenListCurrent(std::function<void()> action) override { action(); }
    const QList<ClipboardItem> &visibleItems() const override { return m_visible; }
    std::optional<ClipboardItem> selectedItem() const override
    {
        // With three visible clips, indexes 0 to 2 return a clip, while 3 or -1 return nothing.
        if (m_selectedIndex < 0 || m_selectedIndex >= m_visible.size())
            return std::nullopt;
        return m_visible[m_selectedIndex];
    }
    ClipKind kind(const ClipboardItem &item) const override { return ClipClassifier::kind(item); }
    bool holdsExcerpt(const ClipboardItem &) const override { return false; }
    std::function<std::optional<ClipboardItem>()> wholeItemReader(const QString &id) const override
    {
        std::optional<ClipboardItem> found;
        // Scans the recent clips, then the search results; the last match wins, so a clip in both
        // is taken from the results.
        for (const ClipboardItem &item : m_recent + m_results) {
            if (item.id == id)
                found = item;
        }
        // The reader returns the copy found now; later list changes do not alter it.
        return [found] { return found; };
    }

    void pasteSelected(std::optional<bool> plainTextOnly = std::nullopt) override
    {
        // Records nothing when no clip is selected; plainTextOnly unset or false records an
        // ordinary paste.
        if (const std::optional<ClipboardItem> item = selectedItem())
            operations << (plainTextOnly.value_or(false) ? QStringLiteral("paste plain ") : QStringLiteral("paste "))
                              + item->id;
    }
    void createFolder(const QString &name) override { operations << QStringLiteral("createFolder ") + name; }
    void deleteFolder(const Folder &folder) override { operations << QStringLiteral("deleteFolder ") + folder.id; }
    void setClipPinned(const QString &id, bool pinned) override
    {
        operations << (pinned ? QStringLiteral("pin ") : QStringLiteral("unpin ")) + id;
    }
    void moveClip(const QString &id, const std::optional<QString> &folderID) override
    {
        // A missing folder is recorded as the word none, for example "move c1 none".
        operations << QStringLiteral("move ") + id + u' ' + folderID.value_or(QStringLiteral("none"));
    }
    void deleteClip(const QString &id) override { operations << QStringLiteral("delete ") + id; }
    void closePanel() override { operations << QStringLiteral("close"); }

    bool isSnapshot() const override { return snapshot; }
    const BlobStore &blobs() const override { return m_blobs; }
    const SourceAppResolver *sourceApps() const override { return &sourceAppResolver; }
    Account &account() const override { return fakeAccount; }

private:
    bool passes(const ClipboardItem &item) const
    {
        // The filter is handed this model's kind(), so filtering by kind classifies clips through
        // ClipClassifier, as kind() does.
        return m_filter.admits(item, [this](const ClipboardItem &clip) { return kind(clip); });
    }

    void refreshVisible()
    {
        // Rebuilt from scratch, while the selected index stays as it was, so it may now point past
        // the end or at a different clip.
        m_visible.clear();
        for (const ClipboardItem &item : isSearching() ? m_results : m_recent) {
            if (passes(item))
                m_visible << item;
        }
    }

    BlobStore m_blobs;
    QList<ClipboardItem> m_recent;
    QList<ClipboardItem> m_results;
    QList<Folder> m_folders;
    QList<ClipboardItem> m_visible;
    QString m_searchText;
    PanelFilter m_filter;
    // Starts at 0, so the first visible clip is selected as soon as one exists.
    int m_selectedIndex = 0;
    bool m_previewing = false;
    bool m_accessibilityGranted = true;
    int m_generation = 0;
};

} // namespace ferrow
