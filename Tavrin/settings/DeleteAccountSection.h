#pragma once

#include "settings/FormSection.h"

#include <functional>

namespace ferrow {

class Account;

// Under the stage section while signed in: deletes the account on the server after the
// user confirms in an alert.
class DeleteAccountSection : public FormSection {
    Q_OBJECT
public:
    // Asks whether to delete; true goes ahead. Tests replace it.
    using Confirmation = std::function<bool(QWidget *parent)>;

    explicit DeleteAccountSection(Account &account, QWidget *parent = nullptr);

    void setConfirmation(Confirmation confirmation) { m_confirm = std::move(confirmation); }
    static bool confirmWithAlert(QWidget *parent);

private:
    Account &m_account;
    Confirmation m_confirm;
};

} // namespace ferrow
