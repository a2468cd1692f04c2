/*
 * Shows the list of ignored application ids held in the settings, sorted by id, with a remove
 * button and an add button. The list is never edited in place: every settings change signal
 * rebuilds it through showList, including the changes made by adding and removing. Each row keeps
 * its id under Qt::UserRole, so selection() maps the selected rows back to ids. Rows are named
 * from the given desktop entries and fall back to the raw id. Adding goes through a replaceable
 * chooser, which by default is the application picker dialog.
 */
#include "settings/IgnoreListPane.h"

#include "settings/AppPickerDialog.h"
#include "settings/FormSection.h"

#include "app/SettingsStore.h"
#include "platform/SourceAppResolver.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ferrow {

IgnoreListPane::IgnoreListPane(SettingsStore &settings, const SourceAppResolver &icons, QList<DesktopEntry> apps,
                               QWidget *parent)
    : QWidget(parent), m_settings(settings), m_icons(icons), m_apps(std::move(apps)), m_list(new QListWidget(this)),
      m_remove(FormSection::button(QStringLiteral("Remove"), this))
{
    // QHash::insert replaces, so when two entries share an id, the later entry's name wins.
    for (const DesktopEntry &entry : std::as_const(m_apps))
        m_names.insert(entry.id, entry.name);
    // The default chooser offers the apps stored in m_apps with icons from the resolver. The
    // lambda captures `this`, so it must not outlive the pane.
    m_choose = [this](QWidget *parentWidget) { return AppPickerDialog::choose(m_apps, m_icons, parentWidget); };
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setIconSize(QSize(16, 16));
    m_list->setStyleSheet(QStringLiteral("QListWidget { border: 1px solid rgba(127, 127, 127, 60); }"));
    QPushButton *add = FormSection::button(QStringLiteral("Add App..."), this);
    add->setObjectName(QStringLiteral("addApp"));
    m_remove->setObjectName(QStringLiteral("remove"));
    // Remove starts disabled and follows the selection through the itemSelectionChanged connection
    // below.
    m_remove->setEnabled(false);
    connect(add, &QPushButton::clicked, this, &IgnoreListPane::addApp);
    connect(m_remove, &QPushButton::clicked, this, &IgnoreListPane::removeSelected);
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] { m_remove->setEnabled(!selection().isEmpty()); });
    // Any write to the ignore list, from this pane or elsewhere, rebuilds the rows.
    connect(&m_settings, &SettingsStore::ignoredBundleIDsChanged, this, &IgnoreListPane::showList);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    layout->addWidget(FormSection::caption(QStringLiteral("Copies made in these apps are never saved."), this));
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    showList();
}

QStringList IgnoreListPane::sorted(const QSet<QString> &ids)
{
    // Sorting by code unit puts upper case first: {"b", "B", "a"} becomes "B", "a", "b".
    QStringList list(ids.cbegin(), ids.cend());
    std::sort(list.begin(), list.end()); // QString's operator< compares code units
    return list;
}

QString IgnoreListPane::displayName(const QString &id) const
{
    const auto name = m_names.constFind(id);
    // An id that no desktop entry lists is shown as the id itself.
    return name != m_names.cend() ? *name : id;
}

QSet<QString> IgnoreListPane::selection() const
{
    QSet<QString> ids;
    for (const QListWidgetItem *item : m_list->selectedItems())
        ids.insert(item->data(Qt::UserRole).toString());
    return ids;
}

void IgnoreListPane::showList()
{
    // The selection is saved before clearing. The blocker keeps clear() and the reselection from
    // emitting itemSelectionChanged, which is why the remove button is set by hand at the end.
    const QSet<QString> kept = selection();
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    for (const QString &id : sorted(m_settings.ignoredBundleIDs())) {
        auto *item = new QListWidgetItem(m_list);
        item->setData(Qt::UserRole, id);
        item->setToolTip(id);
        auto *row = new QWidget;
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(4, 2, 4, 2);
        rowLayout->setSpacing(8);
        // The icon label is added only when the resolver returns an icon; otherwise the row holds
        // just the two names.
        const QIcon icon = m_icons.icon(id);
        if (!icon.isNull()) {
            auto *iconLabel = new QLabel(row);
            iconLabel->setPixmap(icon.pixmap(16, 16));
            rowLayout->addWidget(iconLabel);
        }
        auto *names = new QVBoxLayout;
        names->setSpacing(0);
        QLabel *name = FormSection::label(displayName(id), row);
        name->setObjectName(QStringLiteral("name"));
        QLabel *identifier = FormSection::caption(id, row);
        identifier->setWordWrap(false);
        names->addWidget(name);
        names->addWidget(identifier);
        rowLayout->addLayout(names, 1);
        // The list needs the embedded widget's size hint to give the two-line row enough height.
        item->setSizeHint(row->sizeHint());
        m_list->setItemWidget(item, row);
        // Ids still present keep their selection across the rebuild; removed ids simply drop out.
        item->setSelected(kept.contains(id));
    }
    m_remove->setEnabled(!selection().isEmpty());
}

void IgnoreListPane::addApp()
{
    const std::optional<QStringList> chosen = m_choose(this);
    if (!chosen)
        return; // cancelled: the list and the settings stay as they are
    for (const QString &id : *chosen) {
        // Empty ids are skipped.
        if (id.isEmpty())
            continue;
        // The set is read again for each id, so each write includes the ids added before it.
        QSet<QString> ids = m_settings.ignoredBundleIDs();
        ids.insert(id);
        m_settings.setIgnoredBundleIDs(ids); // one write per application, as each is added
    }
}

void IgnoreListPane::removeSelected()
{
    // Set difference: selected ids no longer in the settings remove nothing.
    m_settings.setIgnoredBundleIDs(m_settings.ignoredBundleIDs() - selection());
    m_list->clearSelection();
    m_remove->setEnabled(false);
}

} // namespace ferrow
