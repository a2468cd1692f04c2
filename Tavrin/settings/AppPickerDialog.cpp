/*
 * Shows desktop entries sorted by name, lets the user select several and returns their ids. The
 * constructor fills the list once and ties the Add button's enabled state to the selection.
 * choose() runs the dialog window-modally. It reads chosenIDs() only after an accepted exec and
 * returns nullopt on cancel. Each item stores its entry's id under Qt::UserRole, which chosenIDs
 * reads back.
 */
#include "settings/AppPickerDialog.h"

#include "platform/SourceAppResolver.h"

#include <QCollator>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ferrow {

AppPickerDialog::AppPickerDialog(const QList<DesktopEntry> &apps, const SourceAppResolver &icons, QWidget *parent)
    : QDialog(parent), m_list(new QListWidget(this))
{
    setWindowTitle(QStringLiteral("Add App"));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setIconSize(QSize(16, 16));

    // Sorted on a copy, because the input is const; the caller's list keeps its order.
    QList<DesktopEntry> entries = apps;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Names compare by locale and ignore case. Equal names fall back to the id, so "Files"
    // (b.desktop) comes before "files" (c.desktop) every time.
    std::sort(entries.begin(), entries.end(), [&collator](const DesktopEntry &a, const DesktopEntry &b) {
        const int order = collator.compare(a.name, b.name);
        return order != 0 ? order < 0 : a.id < b.id;
    });
    for (const DesktopEntry &entry : std::as_const(entries)) {
        // The icon is looked up by id; the tooltip shows the id so apps with the same name can be
        // told apart.
        auto *item = new QListWidgetItem(icons.icon(entry.id), entry.name, m_list);
        item->setData(Qt::UserRole, entry.id);
        item->setToolTip(entry.id);
    }

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    QPushButton *add = buttons->addButton(QStringLiteral("Add"), QDialogButtonBox::AcceptRole);
    // Add starts disabled and stays so while nothing is selected.
    add->setEnabled(false);
    connect(m_list, &QListWidget::itemSelectionChanged, add, [this, add] { add->setEnabled(!m_list->selectedItems().isEmpty()); });
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    resize(360, 420);
}

QStringList AppPickerDialog::chosenIDs() const
{
    QStringList ids;
    // Walking the rows returns the ids in the list's sorted order, not in the order the user
    // picked them.
    for (int row = 0; row < m_list->count(); ++row) {
        if (m_list->item(row)->isSelected())
            ids.append(m_list->item(row)->data(Qt::UserRole).toString());
    }
    return ids;
}

std::optional<QStringList> AppPickerDialog::choose(const QList<DesktopEntry> &apps, const SourceAppResolver &icons,
                                                   QWidget *parent)
{
    AppPickerDialog dialog(apps, icons, parent);
    // Blocks only the parent window; exec still runs its own event loop until the user answers.
    dialog.setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.chosenIDs();
}

} // namespace ferrow
