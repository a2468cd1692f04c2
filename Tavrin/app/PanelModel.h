#pragma once

#include "PanelFilter.h"

#include "store/ClipKind.h"
#include "store/ClipboardItem.h"
#include "store/Folder.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace ferrow {

class Account;
class BlobStore;
class SourceAppResolver;

// The history panel's model as its views see it: the two lists, the search text, the
// filter, the selection and the preview flag, the names and symbols the views show, and
// the operations the views ask for (paste, pinboards, the tile menu's writes, closing the
// panel). The app's environment is the production model; view tests use a fake.
// Main thread only. Notify signals fire on every assignment, also when the value does
// not change. Returned references stay valid until the next change of what they refer to.
class PanelModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex WRITE setSelectedIndex NOTIFY selectedIndexChanged)
    Q_PROPERTY(bool isPreviewing READ isPreviewing WRITE setPreviewing NOTIFY isPreviewingChanged)
    Q_PROPERTY(bool accessibilityGranted READ accessibilityGranted NOTIFY accessibilityGrantedChanged)
    Q_PROPERTY(int panelGeneration READ panelGeneration NOTIFY panelGenerationChanged)

public:
    using QObject::QObject;

    virtual const QList<ClipboardItem> &recentItems() const = 0;
    virtual const QList<Folder> &folderList() const = 0;
    // How many clips the pinboard's filter lists without a search text.
    virtual int clipCount(const QString &folderID) const = 0;
    virtual QString searchText() const = 0;
    virtual void setSearchText(const QString &text) = 0;
    virtual PanelFilter filter() const = 0;
    virtual void setFilter(const PanelFilter &filter) = 0;
    virtual int selectedIndex() const = 0;
    virtual void setSelectedIndex(int index) = 0;
    virtual bool isPreviewing() const = 0;
    virtual void setPreviewing(bool previewing) = 0;
    // Whether a synthetic paste can be typed into the front program.
    virtual bool accessibilityGranted() const = 0;
    // Raised each time the panel is shown anew.
    virtual int panelGeneration() const = 0;

    // What the field's text searches for: the text without the spaces and tabs around it.
    // Only horizontal white space counts as blank: a line break is something to search.
    static QStringView searchQuery(QStringView text);
    // Whether the field's text searches, by searchQuery.
    virtual bool isSearching() const = 0;
    // Runs `action` once the list shown answers the text in the field: at once when it
    // does, else right after that answer arrives, so clicks and keys never act on a list
    // typing has outdated.
    virtual void whenListCurrent(std::function<void()> action) = 0;
    virtual const QList<ClipboardItem> &visibleItems() const = 0;
    virtual std::optional<ClipboardItem> selectedItem() const = 0;
    virtual ClipKind kind(const ClipboardItem &item) const = 0;
    // A long text in the lists shown is an excerpt. The reader gives the clip's whole row
    // and may run on any thread; nothing when the clip is gone.
    virtual bool holdsExcerpt(const ClipboardItem &item) const = 0;
    virtual std::function<std::optional<ClipboardItem>()> wholeItemReader(const QString &id) const = 0;

    // The name and symbol of a filter's chip, and the pinboard a clip is in, by the
    // pinboards listed now.
    QString title(const PanelFilter &filter) const;
    QString symbol(const PanelFilter &filter) const;
    std::optional<QString> folderName(const ClipboardItem &item) const;

    // Pastes the selected clip of the list that answers the field's text.
    virtual void pasteSelected(std::optional<bool> plainTextOnly = std::nullopt) = 0;
    virtual void createFolder(const QString &name) = 0;
    virtual void deleteFolder(const Folder &folder) = 0;
    // The tile menu's writes, by clip id. A write the store refuses leaves the clip as it
    // was and is logged; the lists show the outcome when they next change.
    virtual void setClipPinned(const QString &id, bool pinned) = 0;
    virtual void moveClip(const QString &id, const std::optional<QString> &folderID) = 0;
    virtual void deleteClip(const QString &id) = 0;
    // The panel's close button.
    virtual void closePanel() = 0;

    // Screenshot mode: nothing animates and the grid is static.
    virtual bool isSnapshot() const = 0;
    // What the views read pictures from: the images' files, the source applications' icons
    // (absent when none can be looked up), and the account the sync badge shows.
    virtual const BlobStore &blobs() const = 0;
    virtual const SourceAppResolver *sourceApps() const = 0;
    virtual Account &account() const = 0;

Q_SIGNALS:
    void recentItemsChanged();
    void folderListChanged();
    void pinboardCountsChanged();
    void searchResultsChanged();
    void searchTextChanged();
    void filterChanged();
    void selectedIndexChanged();
    void isPreviewingChanged();
    void accessibilityGrantedChanged();
    void panelGenerationChanged();
};

} // namespace ferrow
