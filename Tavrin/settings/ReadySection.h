#pragma once

#include "settings/FormSection.h"

class QLabel;

namespace ferrow {

class Account;

// The Account pane's section once the account is unlocked: who is signed in, how sync
// stands and when it last finished, with "Sync Now" and "Sign Out". Follows the
// account's published state.
class ReadySection : public FormSection {
    Q_OBJECT
public:
    explicit ReadySection(Account &account, QWidget *parent = nullptr);

    // A time of day in the locale's long style without the zone: hours, minutes, seconds.
    static QString timeOfDay(const QDateTime &at);

private:
    void showState();

    Account &m_account;
    QLabel *m_email;
    QLabel *m_status;
    QLabel *m_lastSynced;
};

} // namespace ferrow
