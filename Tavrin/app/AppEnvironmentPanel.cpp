// The history panel's model half of AppEnvironment: state, derived values and operations.
#include "AppEnvironment.h"

#include "platform/Pasteboard.h"
#include "store/ClipClassifier.h"
#include "store/FolderRepository.h"
#include "store/ItemRepository.h"
#include "support/Log.h"

#include <QTimer>

namespace ferrow {

namespace {

// Only horizontal white space counts as blank here: a line break is something to search.
QStringView trimmedHorizontally(QStringView text)
{
    auto isHorizontal = [](QChar ch) { return ch == u'\t' || ch.category() == QChar::Separator_Space; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isHorizontal(text[start]))
        ++start;
    while (end > start && isHorizontal(text[end - 1]))
        --end;
    return text.sliced(start, end - start);
}

} // namespace

void AppEnvironment::setSearchText(const QString &text)
{
    m_searchText = text;
    Q_EMIT searchTextChanged();
    runSearch();
}

void AppEnvironment::setFilter(const PanelFilter &filter)
{
    m_filter = filter;
    Q_EMIT filterChanged();
    setSelectedIndex(0);
}

void AppEnvironment::setSelectedIndex(int index)
{
    m_selectedIndex = index;
    Q_EMIT selectedIndexChanged();
}

void AppEnvironment::setPreviewing(bool previewing)
{
    m_isPreviewing = previewing;
    Q_EMIT isPreviewingChanged();
}

void AppEnvironment::setAccessibilityGranted(bool granted)
{
    m_accessibilityGranted = granted;
    Q_EMIT accessibilityGrantedChanged();
}

void AppEnvironment::raisePanelGeneration()
{
    ++m_panelGeneration;
    Q_EMIT panelGenerationChanged();
}

bool AppEnvironment::isSearching() const
{
    return !trimmedHorizontally(m_searchText).isEmpty();
}

ClipKind AppEnvironment::kind(const ClipboardItem &item) const
{
    const auto cached = m_kinds.constFind(item.id);
    return cached != m_kinds.cend() ? *cached : ClipClassifier::kind(item);
}

QList<ClipboardItem> AppEnvironment::visibleItems() const
{
    const QList<ClipboardItem> &source = isSearching() ? m_searchResults : m_recentItems;
    if (m_filter.which == PanelFilter::Case::all)
        return source;
    QList<ClipboardItem> visible;
    for (const ClipboardItem &item : source) {
        bool passes = false;
        switch (m_filter.which) {
        case PanelFilter::Case::all:
            passes = true;
            break;
        case PanelFilter::Case::pinned:
            passes = item.pinned;
            break;
        case PanelFilter::Case::folder:
            passes = item.folderID && *item.folderID == m_filter.folderID;
            break;
        case PanelFilter::Case::kind: {
            const ClipKind k = kind(item);
            passes = m_filter.kindValue == ClipKind::Text
                         ? (k == ClipKind::Text || k == ClipKind::Email || k == ClipKind::Number)
                         : k == m_filter.kindValue;
            break;
        }
        }
        if (passes)
            visible << item;
    }
    return visible;
}

std::optional<ClipboardItem> AppEnvironment::selectedItem() const
{
    const QList<ClipboardItem> visible = visibleItems();
    if (m_selectedIndex < 0 || m_selectedIndex >= visible.size())
        return std::nullopt;
    return visible[m_selectedIndex];
}

QString AppEnvironment::title(const PanelFilter &filter) const
{
    switch (filter.which) {
    case PanelFilter::Case::all:
        return QStringLiteral("All");
    case PanelFilter::Case::pinned:
        return QStringLiteral("Pinned");
    case PanelFilter::Case::folder:
        for (const Folder &folder : m_folderList) {
            if (folder.id == filter.folderID)
                return folder.name;
        }
        return QStringLiteral("Pinboard");
    case PanelFilter::Case::kind:
        break;
    }
    switch (filter.kindValue) {
    case ClipKind::Text: return QStringLiteral("Text");
    case ClipKind::Link: return QStringLiteral("Links");
    case ClipKind::Email: return QStringLiteral("Email");
    case ClipKind::Color: return QStringLiteral("Colors");
    case ClipKind::Code: return QStringLiteral("Code");
    case ClipKind::Number: return QStringLiteral("Number");
    case ClipKind::Image: return QStringLiteral("Images");
    case ClipKind::Files: return QStringLiteral("Files");
    }
    return {};
}

QString AppEnvironment::symbol(const PanelFilter &filter) const
{
    switch (filter.which) {
    case PanelFilter::Case::all: return QStringLiteral("square.grid.2x2");
    case PanelFilter::Case::pinned: return QStringLiteral("pin");
    case PanelFilter::Case::folder: return QStringLiteral("rectangle.stack");
    case PanelFilter::Case::kind: break;
    }
    switch (filter.kindValue) {
    case ClipKind::Text: return QStringLiteral("text.alignleft");
    case ClipKind::Link: return QStringLiteral("link");
    case ClipKind::Email: return QStringLiteral("envelope");
    case ClipKind::Color: return QStringLiteral("paintpalette");
    case ClipKind::Code: return QStringLiteral("chevron.left.forwardslash.chevron.right");
    case ClipKind::Number: return QStringLiteral("number");
    case ClipKind::Image: return QStringLiteral("photo");
    case ClipKind::Files: return QStringLiteral("doc.on.doc");
    }
    return {};
}

std::optional<QString> AppEnvironment::folderName(const ClipboardItem &item) const
{
    if (!item.folderID)
        return std::nullopt;
    for (const Folder &folder : m_folderList) {
        if (folder.id == *item.folderID)
            return folder.name;
    }
    return std::nullopt;
}

void AppEnvironment::runSearch()
{
    const QStringView query = trimmedHorizontally(m_searchText);
    if (query.isEmpty()) {
        m_searchResults.clear();
    } else {
        try {
            m_searchResults = ItemRepository(m_database).search(query.toString(), kSearchLimit);
        } catch (const Failure &failure) {
            qCCritical(log::app).noquote() << "Search failed:" << failure.description();
            m_searchResults.clear();
        }
    }
    Q_EMIT searchResultsChanged();
    setSelectedIndex(0);
}

void AppEnvironment::clampSelection()
{
    const int count = int(visibleItems().size());
    if (count == 0)
        setSelectedIndex(0);
    else if (m_selectedIndex >= count)
        setSelectedIndex(count - 1);
}

void AppEnvironment::moveSelection(int columns, int rows)
{
    const int count = int(visibleItems().size());
    if (count == 0)
        return;
    const int target = m_selectedIndex + columns + 3 * rows;
    setSelectedIndex(target < 1 ? 0 : target > count - 1 ? count - 1 : target);
}

void AppEnvironment::cycleFilter(bool forward)
{
    QList<PanelFilter> cycle = PanelFilter::builtIn();
    for (const Folder &folder : std::as_const(m_folderList))
        cycle << PanelFilter::folder(folder.id);
    const qsizetype found = cycle.indexOf(m_filter);
    const qsizetype position = found < 0 ? 0 : found;
    const qsizetype count = cycle.size();
    setFilter(cycle[(position + (forward ? 1 : count - 1)) % count]);
}

void AppEnvironment::togglePreview()
{
    if (selectedItem())
        setPreviewing(!m_isPreviewing);
}

void AppEnvironment::togglePanel()
{
    const auto &panelAction = isPanelKey && isPanelKey() ? hidePanel : showPanel;
    if (panelAction)
        panelAction();
}

void AppEnvironment::markOwnWrite()
{
    m_monitor->setSuppressedChangeCount(m_monitor->pasteboard().changeCount() + 1);
}

void AppEnvironment::pasteSelected(std::optional<bool> plainTextOnly)
{
    const auto item = selectedItem();
    if (!item)
        return;
    const bool plain = plainTextOnly.value_or(m_settings->pasteAsPlainText());
    markOwnWrite();
    m_paste.writeToPasteboard(*item, plain);
    setPreviewing(false);
    if (hidePanel)
        hidePanel();
    if (m_settings->pasteAutomatically()) {
        // Not cancelled when the panel opens again meanwhile: the user asked for this paste.
        QTimer::singleShot(m_timings.pasteKeystrokeDelay, this, [paste = m_paste] { paste.sendPasteKeystroke(); });
    }
}

void AppEnvironment::copySelectedWithoutPasting()
{
    const auto item = selectedItem();
    if (!item)
        return;
    markOwnWrite();
    m_paste.writeToPasteboard(*item, m_settings->pasteAsPlainText());
}

void AppEnvironment::deleteSelected()
{
    const auto item = selectedItem();
    if (!item)
        return;
    try {
        ItemRepository(m_database).remove(item->id, m_blobs);
    } catch (const Failure &) {
        // Ignored: the next delivery of the list shows the true state.
    }
}

void AppEnvironment::toggleSelectedPin()
{
    const auto item = selectedItem();
    if (!item)
        return;
    try {
        ItemRepository(m_database).setPinned(!item->pinned, item->id);
    } catch (const Failure &) {
    }
}

void AppEnvironment::createFolder(const QString &name)
{
    try {
        const Folder folder = FolderRepository(m_database).create(name);
        setFilter(PanelFilter::folder(folder.id));
    } catch (const Failure &) {
    }
}

void AppEnvironment::deleteFolder(const Folder &folder)
{
    if (m_filter == PanelFilter::folder(folder.id))
        setFilter(PanelFilter::all());
    try {
        FolderRepository(m_database).remove(folder.id);
    } catch (const Failure &) {
    }
}

} // namespace ferrow
