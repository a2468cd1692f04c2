/*
 * Shows the signed-in account's e-mail, sync status and last sync time as form rows, with buttons
 * that start a sync or a sign-out as background tasks. The constructor connects four account
 * change signals to showState. showState rereads every field on each call and hides the e-mail and
 * last-synced rows when the account has no value for them. Each button task holds the account
 * through a QPointer and checks it before calling, so a task that outlives the account does
 * nothing.
 */
#include "settings/ReadySection.h"

#include "settings/AccountRules.h"

#include "app/TaskLauncher.h"
#include "sync/Account.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>

namespace ferrow {

ReadySection::ReadySection(Account &account, QWidget *parent)
    : FormSection(QStringLiteral("Account"), parent), m_account(account), m_email(label(QString(), this)),
      m_status(label(QString(), this)), m_lastSynced(label(QString(), this))
{
    m_email->setObjectName(QStringLiteral("signedInAs"));
    m_status->setObjectName(QStringLiteral("syncStatus"));
    m_lastSynced->setObjectName(QStringLiteral("lastSynced"));
    m_status->setWordWrap(true);
    addRow(QStringLiteral("Signed in as"), m_email);
    addRow(QStringLiteral("Sync"), m_status);
    addRow(QStringLiteral("Last synced"), m_lastSynced);

    QPushButton *syncNow = button(QStringLiteral("Sync Now"), this);
    QPushButton *signOut = button(QStringLiteral("Sign Out"), this);
    syncNow->setObjectName(QStringLiteral("syncNow"));
    signOut->setObjectName(QStringLiteral("signOut"));
    // A red tint sets Sign Out apart from Sync Now.
    tint(signOut, QColor(0xd0, 0x30, 0x30));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(syncNow);
    buttons->addWidget(signOut);
    buttons->addStretch(1);
    addRow(buttons);
    setFooter(QStringLiteral("Images and files stay on this device for now. Text syncs."));

    // Sync Now is never disabled: the engine folds requests that arrive mid-cycle into one.
    connect(syncNow, &QPushButton::clicked, this, [this] {
        // The task runs with this section as its context. The account pointer is checked before
        // the call because the account may be gone by the time the task runs.
        TaskLauncher::start(this, [account = QPointer(&m_account)]() -> QCoro::Task<> {
            if (account)
                co_await account->sync();
        });
    });
    connect(signOut, &QPushButton::clicked, this, [this] {
        TaskLauncher::start(this, [account = QPointer(&m_account)]() -> QCoro::Task<> {
            if (account)
                co_await account->signOut();
        });
    });
    // Any of the four changes triggers a full refresh. Because showState reads every field, one
    // slot serves all four signals.
    for (auto signal : {&Account::emailChanged, &Account::syncStateChanged,
                        &Account::isLiveChanged, &Account::lastSyncedAtChanged})
        connect(&m_account, signal, this, &ReadySection::showState);
    // Fills the rows once now, because the signals fire only on later changes.
    showState();
}

QString ReadySection::timeOfDay(const QDateTime &at)
{
    const QLocale locale;
    QString format = locale.timeFormat(QLocale::LongFormat);
    // Removing every 't' drops the zone from the format. Example: a long format of "h:mm:ss AP t"
    // becomes "h:mm:ss AP ", which trimmed() cuts to "h:mm:ss AP".
    format.remove(QLatin1Char('t'));
    // The timestamp is converted to local time first, so a UTC value shows as the wall-clock time
    // on this machine.
    return locale.toString(at.toLocalTime().time(), format.trimmed());
}

void ReadySection::showState()
{
    const auto &email = m_account.email();
    m_email->setText(email.value_or(QString()));
    // While no e-mail is known, the whole row is hidden rather than showing an empty label.
    rows()->setRowVisible(m_email, email.has_value());
    m_status->setText(AccountRules::syncStatusText(m_account.syncState(), m_account.isLive()));
    const auto &lastSynced = m_account.lastSyncedAt();
    m_lastSynced->setText(lastSynced ? timeOfDay(lastSynced->toDateTime()) : QString());
    rows()->setRowVisible(m_lastSynced, lastSynced.has_value());
}

} // namespace ferrow
