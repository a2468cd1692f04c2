/*
 * Builds a one-button section. A click asks m_confirm and, on true, starts the account's deletion
 * as a coroutine task. The confirmation defaults to confirmWithAlert and can be replaced through
 * setConfirmation.
 */
#include "settings/DeleteAccountSection.h"

#include "app/TaskLauncher.h"
#include "sync/Account.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace ferrow {

DeleteAccountSection::DeleteAccountSection(Account &account, QWidget *parent)
    : FormSection(QString(), parent), m_account(account), m_confirm(confirmWithAlert)
{
    QPushButton *remove = button(QStringLiteral("Delete Account…"), this);
    remove->setObjectName(QStringLiteral("deleteAccount"));
    tint(remove, QColor(0xd0, 0x30, 0x30));
    auto *row = new QHBoxLayout;
    row->addWidget(remove);
    row->addStretch(1);
    addRow(row);
    setFooter(QStringLiteral("Removes your account and all synced data from the server. History on this computer stays."));
    // A false answer from the confirmation starts nothing.
    connect(remove, &QPushButton::clicked, this, [this] {
        if (!m_confirm(this))
            return;
        // The QPointer lets the task skip the call when the account is gone by the time it runs.
        TaskLauncher::start(this, [account = QPointer(&m_account)]() -> QCoro::Task<> {
            if (account)
                co_await account->deleteAccount();
        });
    });
}

bool DeleteAccountSection::confirmWithAlert(QWidget *parent)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Delete your account?"),
                    QStringLiteral("Your synced history and pinboards are deleted from the server for good. Your other "
                                   "devices stop syncing. History already on this computer is kept. This cannot be "
                                   "undone."),
                    QMessageBox::NoButton, parent);
    // Plain text, so the message is never parsed as markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::WindowModal);
    QPushButton *remove = box.addButton(QStringLiteral("Delete Account"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(QMessageBox::Cancel);
    // Cancel is the default button, so pressing Return does not delete.
    box.setDefaultButton(cancel);
    box.exec();
    // True only for the delete button; closing the box any other way leaves clickedButton as
    // cancel or null, which gives false.
    return box.clickedButton() == remove;
}

} // namespace ferrow
