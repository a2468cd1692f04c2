#pragma once

#include "settings/AccountRules.h"
#include "settings/FormSection.h"

class QButtonGroup;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace ferrow {

class Account;

// The Account pane's section while the device lacks the master key: set a new
// passphrase, enter the existing one, or unlock with the recovery key. Switching forms
// or choices clears nothing; a passphrase attempt empties both passphrase fields, a
// recovery attempt keeps the key text for correction. Return starts nothing.
class PassphraseSection : public FormSection {
    Q_OBJECT
public:
    explicit PassphraseSection(Account &account, QWidget *parent = nullptr);

    AccountRules::PassphraseForm form() const;
    bool canSubmit() const { return AccountRules::canSubmit(form()); }
    // Forgets every typed secret (the pane calls this when it is left).
    void clearSecrets();
    // Each form's fields, then its controls as laid out: the passphrase form's, then the
    // recovery-key form's (Tab passes over the hidden one).
    QList<QWidget *> tabStops() const override;

private:
    void submitPassphrase();
    void submitRecoveryKey();
    void setUsingRecoveryKey(bool on);
    // After a change of choice or form: shows it and puts the keys in its first field.
    void switchMode();
    void focusFirstField();
    void showState();

    Account &m_account;
    bool m_usingRecoveryKey = false;
    QWidget *m_passphraseForm;
    QWidget *m_recoveryForm;
    QButtonGroup *m_choice;
    QLineEdit *m_passphrase;
    QLineEdit *m_confirmation;
    QWidget *m_confirmationRow;
    QPushButton *m_passphraseSubmit;
    QPushButton *m_toRecovery;
    QPlainTextEdit *m_recoveryKey;
    QPushButton *m_recoverySubmit;
    QPushButton *m_toPassphrase;
};

} // namespace ferrow
