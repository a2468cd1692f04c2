#include "PanelState.h"

#include "LiveLists.h"
#include "PanelModel.h"

#include "store/ItemRepository.h"
#include "support/Log.h"

#include <QScopedValueRollback>

#include <algorithm>

namespace ferrow {

namespace {

// The clips a filter lists by asking the database: the pinned ones, or a pinboard's.
ClipScope scopeOf(const PanelFilter &filter)
{
    switch (filter.which) {
    case PanelFilter::Case::pinned:
        return ClipScope::pinned();
    case PanelFilter::Case::folder:
        return ClipScope::folder(filter.folderID);
    case PanelFilter::Case::all:
    case PanelFilter::Case::kind:
        break;
    }
    return ClipScope::all();
}

} // namespace

PanelState::PanelState(AppDatabase database, const LiveLists &lists, QObject *parent)
    : QObject(parent), m_database(std::move(database)), m_lists(lists), m_search(ItemRepository(m_database), this)
{
    connect(&lists, &LiveLists::recentItemsChanged, this, &PanelState::onRecentItems);
    connect(&lists, &LiveLists::folderListChanged, this, &PanelState::onFolders);
    connect(&lists, &LiveLists::localDataChanged, this, &PanelState::onLocalDataChanged);
}

void PanelState::setSearchText(const QString &text)
{
    m_searchText = text;
    Q_EMIT searchTextChanged();
    runSearch();
    // Back at the query listed (a letter typed and deleted again): the keys that wait for
    // an answer get none newer than the list shown, so they run now.
    runWaitingActions();
}

void PanelState::setFilter(const PanelFilter &filter)
{
    const bool rescoped = scopeOf(filter) != scopeOf(m_filter);
    m_filter = filter;
    m_visibleStale = true;
    Q_EMIT filterChanged();
    setSelectedIndex(0);
    if (rescoped)
        runSearch();
}

void PanelState::setSelectedIndex(int index)
{
    select(index);
    Q_EMIT selectedIndexChanged();
}

void PanelState::select(int index)
{
    m_selectedIndex = index;
    const std::optional<ClipboardItem> item = selectedItem();
    m_chosenID = item ? item->id : QString();
}

int PanelState::keptSelection() const
{
    const QList<ClipboardItem> &visible = visibleItems();
    if (!m_chosenID.isEmpty()) {
        const auto chosen = std::find_if(visible.cbegin(), visible.cend(),
                                         [this](const ClipboardItem &item) { return item.id == m_chosenID; });
        if (chosen != visible.cend())
            return int(chosen - visible.cbegin());
    }
    const int count = int(visible.size());
    return count == 0 ? 0 : std::min(m_selectedIndex, count - 1);
}

void PanelState::setPreviewing(bool previewing)
{
    m_isPreviewing = previewing;
    Q_EMIT isPreviewingChanged();
}

bool PanelState::isSearching() const
{
    return !PanelModel::searchQuery(m_searchText).isEmpty();
}

bool PanelState::isListCurrent() const
{
    return m_listedQuery == PanelModel::searchQuery(m_searchText) && m_listedScope == scopeOf(m_filter);
}

void PanelState::whenListCurrent(std::function<void()> action)
{
    // An action asked for by the one running (a key's paste) is part of it.
    if (m_runningAction && isListCurrent()) {
        action();
        return;
    }
    // Otherwise behind whatever waits, so keys run in the order pressed.
    m_waitingActions << std::move(action);
    runWaitingActions();
}

void PanelState::dropWaitingActions()
{
    m_waitingActions.clear();
}

void PanelState::runWaitingActions()
{
    if (m_runningAction)
        return; // the loop below, further up the stack, runs them in turn
    // One at a time: an action may hide the panel (dropping the rest) or change the text.
    while (!m_waitingActions.isEmpty() && isListCurrent()) {
        const std::function<void()> action = m_waitingActions.takeFirst();
        const QScopedValueRollback running(m_runningAction, true);
        action();
    }
}

void PanelState::suspendSearch()
{
    m_searchSuspended = true;
    runSearch();
}

void PanelState::resumeSearch()
{
    m_searchSuspended = false;
    if (!isListCurrent())
        runSearch();
}

bool PanelState::passes(const ClipboardItem &item) const
{
    return m_filter.admits(item, [this](const ClipboardItem &clip) { return kind(clip); });
}

ClipKind PanelState::kind(const ClipboardItem &item) const
{
    const auto answered = m_answer.kinds.constFind(item.id);
    return answered != m_answer.kinds.cend() ? *answered : m_lists.kind(item);
}

const QList<ClipboardItem> &PanelState::visibleItems() const
{
    if (m_visibleStale) {
        // Until a filter's own answer arrives, the list shown before it, through the filter.
        const bool answered = !m_listedQuery.isEmpty() || m_listedScope != ClipScope::all();
        const QList<ClipboardItem> &source = answered ? m_answer.items : m_lists.recentItems();
        if (m_filter.which == PanelFilter::Case::all && !m_clearing.hidesAny()) {
            m_visible = source; // shared, not copied
        } else {
            m_visible.clear();
            for (const ClipboardItem &item : source) {
                if (passes(item) && !m_clearing.hides(item))
                    m_visible << item;
            }
        }
        m_visibleStale = false;
    }
    return m_visible;
}

std::optional<ClipboardItem> PanelState::selectedItem() const
{
    const QList<ClipboardItem> &visible = visibleItems();
    if (m_selectedIndex < 0 || m_selectedIndex >= visible.size())
        return std::nullopt;
    return visible[m_selectedIndex];
}

void PanelState::onRecentItems()
{
    m_clearing.listsArrived(m_lists.recentItems(), m_answer.items);
    visibleListChanged();
}

void PanelState::visibleListChanged()
{
    m_visibleStale = true;
    // The clip the user chose stays selected, also when the new list moved it.
    const int previous = m_selectedIndex;
    select(keptSelection());
    Q_EMIT recentItemsChanged();
    if (m_selectedIndex != previous)
        Q_EMIT selectedIndexChanged();
}

void PanelState::clearStarted()
{
    m_clearing.started(Timestamp::now());
    visibleListChanged();
}

void PanelState::clearEnded(qint64 clearedUpTo, bool succeeded)
{
    m_clearing.ended(clearedUpTo, succeeded, m_lists.recentItems(), m_answer.items);
    visibleListChanged();
}

void PanelState::onLocalDataChanged()
{
    // Every change of the history, also of a clip far older than the recent list holds
    // (pinned, filed or deleted from a search), may change the answer shown.
    if (!m_searchSuspended && (isSearching() || scopeOf(m_filter) != ClipScope::all()))
        runSearch();
}

void PanelState::onFolders()
{
    if (m_filter.which != PanelFilter::Case::folder)
        return;
    const QList<Folder> &folders = m_lists.folderList();
    const bool present =
        std::any_of(folders.cbegin(), folders.cend(), [&](const Folder &f) { return f.id == m_filter.folderID; });
    if (!present) {
        setFilter(PanelFilter::all());
        setSelectedIndex(0);
    }
}

void PanelState::runSearch()
{
    const QString text = PanelModel::searchQuery(m_searchText).toString();
    const ClipScope scope = scopeOf(m_filter);
    // Unseen, nothing is searched and no answer is held; the recent clips stand in.
    if (m_searchSuspended || (text.isEmpty() && scope == ClipScope::all())) {
        m_search.cancel(); // an answer to an earlier text must not come back
        showResults({}, QString(), ClipScope::all());
        return;
    }
    m_search.search(
        text, text.isEmpty() ? kFilterLimit : kSearchLimit, scope,
        [this, text, scope](const ListedClips &found) {
            // Asked again after a change elsewhere and unchanged: the list and its selection stay.
            if (found == m_answer && text == m_listedQuery && scope == m_listedScope)
                return;
            showResults(found, text, scope);
        },
        [this, text, scope](const Failure &failure) {
            qCCritical(log::app).noquote() << "Search failed:" << failure.description();
            showResults({}, text, scope);
        });
}

void PanelState::showResults(ListedClips results, const QString &query, const ClipScope &scope)
{
    // A new query or filter scope starts at its first clip; the same one answered again
    // (the history changed meanwhile) keeps the clip the user chose.
    const bool sameList = query == m_listedQuery && scope == m_listedScope;
    m_answer = std::move(results);
    m_clearing.listsArrived(m_lists.recentItems(), m_answer.items);
    m_listedQuery = query;
    m_listedScope = scope;
    m_visibleStale = true;
    m_visible.clear(); // it may hold the last answer's rows
    select(sameList ? keptSelection() : 0);
    Q_EMIT searchResultsChanged();
    Q_EMIT selectedIndexChanged();
    runWaitingActions();
}

void PanelState::moveSelection(int columns, int rows)
{
    const int count = int(visibleItems().size());
    if (count == 0)
        return;
    const int target = m_selectedIndex + columns + 3 * rows;
    setSelectedIndex(target < 1 ? 0 : target > count - 1 ? count - 1 : target);
}

void PanelState::cycleFilter(bool forward)
{
    QList<PanelFilter> cycle = PanelFilter::builtIn();
    for (const Folder &folder : m_lists.folderList())
        cycle << PanelFilter::folder(folder.id);
    const qsizetype found = cycle.indexOf(m_filter);
    const qsizetype position = found < 0 ? 0 : found;
    const qsizetype count = cycle.size();
    setFilter(cycle[(position + (forward ? 1 : count - 1)) % count]);
}

void PanelState::togglePreview()
{
    if (selectedItem())
        setPreviewing(!m_isPreviewing);
}

} // namespace ferrow
