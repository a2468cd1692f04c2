/*
 * Shows the AppEnvironment panel model as plain widgets: a search field, a filter title, one text
 * row per visible clip and a read-only preview. Typing goes into the model through setSearchText,
 * and the model's signals come back. Changes that reshape the list are batched into one queued
 * refreshList, which rebuilds the rows and then calls refreshSelection, which calls
 * refreshPreview. Rows are added in visibleItems order, so a list row equals a model index.
 */
#include "PlaceholderPanelView.h"

#include "app/AppEnvironment.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace ferrow {

namespace {

constexpr qsizetype kSnippetSource = 512;   // a one-line label never needs more
// Upper bound on the preview, so a longer clip shows only its first 100,000 characters.
constexpr qsizetype kPreviewChars = 100'000;

// The label of a clip from the head of its text only: a huge clip must not cost a
// pass over all of it on every redraw.
QString snippet(const ClipboardItem &item)
{
    // A clip with no text, or with at most 512 characters, is labelled as it is; a
    // one-million-character clip is copied with only its first 512 characters and labelled from
    // that copy.
    if (!item.text || item.text->size() <= kSnippetSource)
        return item.displaySnippet();
    ClipboardItem head = item;
    head.text = item.text->left(kSnippetSource);
    return head.displaySnippet();
}

} // namespace

PlaceholderPanelView::PlaceholderPanelView(AppEnvironment &environment, QWidget *parent)
    : QWidget(parent), m_environment(environment), m_search(new QLineEdit(this)), m_filter(new QLabel(this)),
      m_list(new QListWidget(this)), m_preview(new QPlainTextEdit(this))
{
    auto *layout = new QVBoxLayout(this);
    m_search->setPlaceholderText(QStringLiteral("Search"));
    m_filter->setTextFormat(Qt::PlainText);
    m_list->setFocusPolicy(Qt::NoFocus); // typing always reaches the search field
    m_list->setUniformItemSizes(true);
    m_preview->setReadOnly(true);
    m_preview->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_search);
    layout->addWidget(m_filter);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_preview, 1);
    setFocusProxy(m_search);

    // textEdited fires only for user typing, so the setText below does not feed back into the
    // model; the comparison keeps the cursor in place when the model merely echoes the user's own
    // edit.
    connect(m_search, &QLineEdit::textEdited, &m_environment, &AppEnvironment::setSearchText);
    connect(&m_environment, &AppEnvironment::searchTextChanged, this, [this] {
        if (m_search->text() != m_environment.searchText())
            m_search->setText(m_environment.searchText());
    });
    connect(&m_environment, &AppEnvironment::panelGenerationChanged, m_search, [this] { m_search->setFocus(); });
    for (auto signal : {&AppEnvironment::recentItemsChanged, &AppEnvironment::searchResultsChanged,
                        &AppEnvironment::filterChanged, &AppEnvironment::folderListChanged})
        connect(&m_environment, signal, this, &PlaceholderPanelView::scheduleRefresh);
    connect(&m_environment, &AppEnvironment::selectedIndexChanged, this, &PlaceholderPanelView::refreshSelection);
    connect(&m_environment, &AppEnvironment::isPreviewingChanged, this, &PlaceholderPanelView::refreshPreview);
    // The row is made the selection first, so pasteSelected acts on the clicked clip; this relies
    // on rows matching visibleItems indices.
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        m_environment.setSelectedIndex(m_list->row(item));
        m_environment.pasteSelected();
    });
    refreshList();
}

void PlaceholderPanelView::scheduleRefresh()
{
    // One show or one delivery changes several of these at once; rebuild the list once.
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QMetaObject::invokeMethod(this, &PlaceholderPanelView::refreshList, Qt::QueuedConnection);
}

void PlaceholderPanelView::refreshList()
{
    // Cleared before rebuilding, so a change signalled from here on schedules a fresh refresh
    // instead of being dropped.
    m_refreshPending = false;
    m_filter->setText(m_environment.title(m_environment.filter()));
    m_list->clear();
    for (const ClipboardItem &item : m_environment.visibleItems())
        m_list->addItem(snippet(item)); // QListWidget shows item text as plain text
    refreshSelection();
}

void PlaceholderPanelView::refreshSelection()
{
    const int index = m_environment.selectedIndex();
    // An index of -1, or one past the last row, leaves the current row as it was, but the preview
    // is still refreshed.
    if (index >= 0 && index < m_list->count()) {
        m_list->setCurrentRow(index);
        m_list->scrollToItem(m_list->item(index));
    }
    refreshPreview();
}

void PlaceholderPanelView::refreshPreview()
{
    const auto item = m_environment.isPreviewing() ? m_environment.selectedItem() : std::nullopt;
    m_preview->setVisible(item.has_value());
    if (item)
        m_preview->setPlainText(item->text ? item->text->left(kPreviewChars) : snippet(*item));
}

} // namespace ferrow
