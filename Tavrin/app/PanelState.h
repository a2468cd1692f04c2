#pragma once

#include "ClearInProgress.h"
#include "PanelFilter.h"

#include "store/AppDatabase.h"
#include "store/BackgroundSearch.h"
#include "store/ClipScope.h"
#include "store/ClipboardItem.h"
#include "store/ListedClips.h"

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
// showed, through the filter, so the visible list and the selection always belong
// together. The Pinned filter and a pinboard's filter are queries too: they list every
// clip of theirs (at most kFilterLimit, newest first), and a search under them searches
// only their clips. Every answer is asked again after every change of the history. Other
// filters sift the search results, or the recent clips, which a blank text shows at once.
// Whatever acts on the list for the user (paste, selection keys, clicks) goes through
// whenListCurrent(), so it acts on the answer to the text now in the field and the filter
// now chosen, never on a list they have outdated. When the list shown changes under the
// same query and filter (a pin, another program's copy, a sync), the selection stays on
// the clip the user chose; only a new query or filter starts at the first clip. While the
// panel is hidden nothing is searched and no answer is held. The visible list is computed
// once after each change of its inputs, not on every read. An answer holds long texts as
// excerpts (ListedClips). Notify signals fire on every assignment, also when the value
// does not change. Main thread; the lists outlive it.
class PanelState : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kSearchLimit = 200;
    // How many clips the Pinned filter and a pinboard's filter list without a search text.
    static constexpr qint64 kFilterLimit = 5000;

    PanelState(AppDatabase database, const LiveLists &lists, QObject *parent = nullptr);

    const QString &searchText() const { return m_searchText; }
    // Starts the search; searchResultsChanged follows when its results replace the last
    // ones, at once for a blank text.
    void setSearchText(const QString &text);
    // The answer shown: the search results, or the Pinned or a pinboard's list.
    const QList<ClipboardItem> &searchResults() const { return m_answer.items; }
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
    // The panel shows again: a text or filter it kept is searched anew.
    void resumeSearch();
    const QList<ClipboardItem> &visibleItems() const;
    std::optional<ClipboardItem> selectedItem() const;
    // A clip's kind, as the answer or the recent list classified it from its whole text.
    ClipKind kind(const ClipboardItem &item) const;
    // Whether the answer's item of this id holds only the start of its text.
    bool answerHoldsExcerpt(const QString &id) const { return m_answer.excerpts.contains(id); }

    // Clear History began, and it ended (see ClearInProgress): the clips it takes leave
    // the visible list at its start, not once its write commits.
    void clearStarted();
    void clearEnded(qint64 clearedUpTo, bool succeeded);

    void moveSelection(int columns, int rows);
    void cycleFilter(bool forward);
    void togglePreview();

Q_SIGNALS:
    // The recent list changed; the visible list and the selection already follow it. The selection's own signal comes after, when it moved.
    void recentItemsChanged();
    void searchTextChanged();
    void searchResultsChanged();
    void filterChanged();
    void selectedIndexChanged();
    void isPreviewingChanged();

private:
    void onRecentItems();
    // The visible list changed under the same query and filter: announce it with the
    // selection kept on the chosen clip.
    void visibleListChanged();
    void onFolders();
    void onLocalDataChanged();
    void runSearch();
    // `query` is the trimmed text the results answer and `scope` the clips they come from;
    // both empty show the recent clips.
    void showResults(ListedClips results, const QString &query, const ClipScope &scope);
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
    ListedClips m_answer;
    // The trimmed text and the scope whose answer is shown; both empty while the recent
    // clips are. The panel lists the answer exactly while one is not (isSearching follows
    // the text at once; this follows the answer).
    QString m_listedQuery;
    ClipScope m_listedScope;
    QList<std::function<void()>> m_waitingActions;
    bool m_runningAction = false; // an action taken from the queue runs; see whenListCurrent
    bool m_searchSuspended = false;
    PanelFilter m_filter;
    int m_selectedIndex = 0;
    QString m_chosenID; // the selected clip's id when it was selected; empty for none
    bool m_isPreviewing = false;
    ClearInProgress m_clearing;
    mutable QList<ClipboardItem> m_visible;
    mutable bool m_visibleStale = true;
};

} // namespace ferrow
