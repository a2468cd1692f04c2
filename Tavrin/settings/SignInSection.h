#pragma once

#include "settings/FormSection.h"

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ferrow {

class Account;

// The Account pane's section while signed out: sign in, or create an account, and ask
// for a password-reset mail. Return starts nothing; only the buttons do. The pane makes
// a fresh section each time the account is signed out, so it starts empty.
class SignInSection : public FormSection {
    Q_OBJECT
public:
    explicit SignInSection(Account &account, QWidget *parent = nullptr);

    bool isCreatingAccount() const { return m_creatingAccount; }
    const std::optional<QString> &resetSentTo() const { return m_resetSentTo; }
    // Forgets the typed password (the pane calls this when it is left).
    void clearSecrets();
    // The fields, then the buttons as laid out.
    QList<QWidget *> tabStops() const override;

private:
    void submit();
    void requestReset();
    void toggleMode();
    void showState();

    Account &m_account;
    bool m_creatingAccount = false;
    std::optional<QString> m_resetSentTo;
    QLineEdit *m_email;
    QLineEdit *m_password;
    QPushButton *m_primary;
    QPushButton *m_switchMode;
    QPushButton *m_forgot;
    QWidget *m_resetNote;
    QLabel *m_consent;
};

} // namespace ferrow
