#include "PanelState.h"

#include "LiveLists.h"
#include "PanelModel.h"

#include "store/ItemRepository.h"
#include "support/Log.h"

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
    m_selectedIndex = index;
    Q_EMIT selectedIndexChanged();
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
    // While the list is current nothing waits (the queue drains the moment it becomes so),
    // so an action asked for now, also from within a waiting one, runs in its turn.
    if (isListCurrent())
        action();
    else
        m_waitingActions << std::move(action);
}

void PanelState::dropWaitingActions()
{
    m_waitingActions.clear();
}

void PanelState::runWaitingActions()
{
    // One at a time: an action may hide the panel (dropping the rest) or change the text.
    while (!m_waitingActions.isEmpty() && isListCurrent()) {
        const std::function<void()> action = m_waitingActions.takeFirst();
        action();
    }
}

bool PanelState::passes(const ClipboardItem &item) const
{
    return m_filter.admits(item, [this](const ClipboardItem &clip) { return kind(clip); });
}

ClipKind PanelState::kind(const ClipboardItem &item) const
{
    const auto answered = m_answerKinds.constFind(item.id);
    return answered != m_answerKinds.cend() ? *answered : m_lists.kind(item);
}

const QList<ClipboardItem> &PanelState::visibleItems() const
{
    if (m_visibleStale) {
        // Until a filter's own answer arrives, the list shown before it, through the filter.
        const bool answered = !m_listedQuery.isEmpty() || m_listedScope != ClipScope::all();
        const QList<ClipboardItem> &source = answered ? m_answer.items : m_lists.recentItems();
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
    if (!m_searchText.isEmpty())
        runSearch();
    clampSelection();
}

void PanelState::onLocalDataChanged()
{
    // A clip pinned, filed or deleted far down the history changes the Pinned and pinboard
    // lists while the recent one may stay as it was.
    if (scopeOf(m_filter) != ClipScope::all())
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
    if (text.isEmpty() && scope == ClipScope::all()) {
        m_search.cancel(); // an answer to an earlier text must not come back
        showResults({}, QString(), scope);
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
    m_answer = std::move(results);
    m_answerKinds.clear();
    for (qsizetype i = 0; i < m_answer.items.size(); ++i)
        m_answerKinds.insert(m_answer.items[i].id, m_answer.kinds[i]);
    m_listedQuery = query;
    m_listedScope = scope;
    m_visibleStale = true;
    m_visible.clear(); // it may hold the last answer's rows
    Q_EMIT searchResultsChanged();
    setSelectedIndex(0);
    runWaitingActions();
}

void PanelState::clampSelection()
{
    const int count = int(visibleItems().size());
    if (count == 0)
        setSelectedIndex(0);
    else if (m_selectedIndex >= count)
        setSelectedIndex(count - 1);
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
