#pragma once

#include "PanelFilter.h"

#include "store/AppDatabase.h"
#include "store/BackgroundSearch.h"
#include "store/ClipboardItem.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace ferrow {

class LiveLists;

// What the history panel shows and where its cursor is: the search text and its
// results, the filter, the selection and the preview flag. A search runs on a worker and
// only the newest query's answer arrives; until it does, the panel keeps showing what it
// showed, so the visible list and the selection always belong together. Whatever acts on
// that list for the user (paste, selection keys, clicks) goes through whenListCurrent(),
// so it acts on the answer to the text now in the field, never on a list typing has
// outdated. A blank text shows the recent clips at once. When the list shown changes
// under the same query and filter (a pin, another program's copy, a sync), the selection
// stays on the clip the user chose; only a new query or filter starts at the first clip.
// While the panel is hidden nothing is searched and no results are held. The visible
// list (search results or recent clips, through the filter) is computed once after each
// change of its inputs, not on every read. Notify signals fire on every assignment, also
// when the value does not change. Main thread; the lists outlive it.
class PanelState : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kSearchLimit = 200;

    PanelState(AppDatabase database, const LiveLists &lists, QObject *parent = nullptr);

    const QString &searchText() const { return m_searchText; }
    // Starts the search; searchResultsChanged follows when its results replace the last
    // ones, at once for a blank text.
    void setSearchText(const QString &text);
    const QList<ClipboardItem> &searchResults() const { return m_searchResults; }
    const PanelFilter &filter() const { return m_filter; }
    void setFilter(const PanelFilter &filter);
    int selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int index);
    bool isPreviewing() const { return m_isPreviewing; }
    void setPreviewing(bool previewing);

    bool isSearching() const;
    // The list shown answers the text in the field (the recent clips for a blank text).
    bool isListCurrent() const;
    // Runs `action` once the list shown is current and the actions asked for before it
    // have run: at once when nothing waits, else in the order asked as soon as the list
    // answers the field's text. Nothing blocks meanwhile.
    void whenListCurrent(std::function<void()> action);
    // Forgets the actions still waiting for an answer (the panel was hidden, shown anew or
    // dismissed).
    void dropWaitingActions();
    // The panel went out of sight: the search stops and its results go, though the text
    // stays; until resumeSearch() the recent clips are listed and nothing is searched.
    void suspendSearch();
    // The panel shows again: a text it kept is searched anew.
    void resumeSearch();
    const QList<ClipboardItem> &visibleItems() const;
    std::optional<ClipboardItem> selectedItem() const;

    void moveSelection(int columns, int rows);
    void cycleFilter(bool forward);
    void togglePreview();

Q_SIGNALS:
    // The recent list changed; the visible list, the search and the selection already
    // follow it. The selection's own signal comes after, when it moved.
    void recentItemsChanged();
    void searchTextChanged();
    void searchResultsChanged();
    void filterChanged();
    void selectedIndexChanged();
    void isPreviewingChanged();

private:
    void onRecentItems();
    void onFolders();
    void runSearch();
    // `query` is the trimmed text the results answer; empty shows the recent clips.
    void showResults(QList<ClipboardItem> results, const QString &query);
    void runWaitingActions();
    // Sets the selection without announcing it, so the views hear of a new list with the
    // selection already on it; the caller announces it then.
    void select(int index);
    // Where the chosen clip is in the visible list; the nearest position when it left.
    int keptSelection() const;
    bool passes(const ClipboardItem &item) const;

    AppDatabase m_database;
    const LiveLists &m_lists;
    BackgroundSearch m_search;
    QString m_searchText;
    QList<ClipboardItem> m_searchResults;
    // The trimmed text whose answer is shown; empty while the recent clips are. The panel
    // lists the search results exactly while it is not empty (isSearching follows the text
    // at once; this follows the answer).
    QString m_listedQuery;
    QList<std::function<void()>> m_waitingActions;
    bool m_runningAction = false; // an action taken from the queue runs; see whenListCurrent
    bool m_searchSuspended = false;
    PanelFilter m_filter;
    int m_selectedIndex = 0;
    QString m_chosenID; // the selected clip's id when it was selected; empty for none
    bool m_isPreviewing = false;
    mutable QList<ClipboardItem> m_visible;
    mutable bool m_visibleStale = true;
};

} // namespace ferrow
