#include "PanelState.h"

#include "LiveLists.h"
#include "PanelModel.h"

#include "store/ItemRepository.h"
#include "support/Log.h"

#include <QScopedValueRollback>

#include <algorithm>

namespace ferrow {

PanelState::PanelState(AppDatabase database, const LiveLists &lists, QObject *parent)
    : QObject(parent), m_database(std::move(database)), m_lists(lists), m_search(ItemRepository(m_database), this)
{
    connect(&lists, &LiveLists::recentItemsChanged, this, &PanelState::onRecentItems);
    connect(&lists, &LiveLists::folderListChanged, this, &PanelState::onFolders);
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
    m_filter = filter;
    m_visibleStale = true;
    Q_EMIT filterChanged();
    setSelectedIndex(0);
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
    return m_listedQuery == PanelModel::searchQuery(m_searchText);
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
    if (isSearching())
        runSearch();
}

bool PanelState::passes(const ClipboardItem &item) const
{
    return m_filter.admits(item, [this](const ClipboardItem &clip) { return m_lists.kind(clip); });
}

const QList<ClipboardItem> &PanelState::visibleItems() const
{
    if (m_visibleStale) {
        const QList<ClipboardItem> &source = m_listedQuery.isEmpty() ? m_lists.recentItems() : m_searchResults;
        if (m_filter.which == PanelFilter::Case::all) {
            m_visible = source; // shared, not copied
        } else {
            m_visible.clear();
            for (const ClipboardItem &item : source) {
                if (passes(item))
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
    m_visibleStale = true;
    if (!m_searchText.isEmpty() && !m_searchSuspended)
        runSearch();
    // The clip the user chose stays selected, also when the new list moved it.
    const int previous = m_selectedIndex;
    select(keptSelection());
    Q_EMIT recentItemsChanged();
    if (m_selectedIndex != previous)
        Q_EMIT selectedIndexChanged();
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
    const QStringView query = PanelModel::searchQuery(m_searchText);
    if (query.isEmpty() || m_searchSuspended) {
        m_search.cancel(); // an answer to an earlier text must not come back
        showResults({}, QString());
        return;
    }
    const QString text = query.toString();
    m_search.search(
        text, kSearchLimit, [this, text](const QList<ClipboardItem> &found) { showResults(found, text); },
        [this, text](const Failure &failure) {
            qCCritical(log::app).noquote() << "Search failed:" << failure.description();
            showResults({}, text);
        });
}

void PanelState::showResults(QList<ClipboardItem> results, const QString &query)
{
    // A new query starts at its first result; the same one answered again (the list
    // changed meanwhile) keeps the clip the user chose.
    const bool sameQuery = query == m_listedQuery;
    m_searchResults = std::move(results);
    m_listedQuery = query;
    m_visibleStale = true;
    select(sameQuery ? keptSelection() : 0);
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
