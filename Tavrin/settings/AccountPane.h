#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QProgressBar;

namespace ferrow {

class Account;
class DeleteAccountSection;
class FormPage;
class FormSection;
class RecoveryKeySheet;

// The Account tab. Its first section follows the account's stage (sign in, unlock,
// signed in), the deletion section shows while someone is signed in and the last account
// error shows at the bottom. While the account is busy the whole form is disabled
// under a small progress indicator. A new recovery key is presented in a sheet as soon
// as the pane is on screen. Leaving the pane forgets typed passwords and passphrases.
// Tab visits the stage section's stops in its order, text fields first, and "Delete
// Account…" after them; a new stage puts the keys in its first field.
// Main thread; the account outlives the pane.
class AccountPane : public QWidget {
    Q_OBJECT
public:
    // Puts a secret on the clipboard without letting any clipboard history record it.
    using CopySecret = std::function<void(const QString &)>;

    AccountPane(Account &account, CopySecret copySecret, QWidget *parent = nullptr);
    ~AccountPane() override;

    FormSection *stageSection() const { return m_stageSection; }
    RecoveryKeySheet *sheet() const;
    bool isBusyShown() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showStage();
    void orderTabChain();
    // Once the form is enabled again, if a new stage is waiting for the keys.
    void focusFirstField();
    void showBusy();
    void showError();
    void showSheet();
    void clearSecrets();

    Account &m_account;
    CopySecret m_copySecret;
    FormPage *m_form;
    QWidget *m_stageHolder;
    FormSection *m_stageSection = nullptr;
    int m_shownStage = -1;
    bool m_focusPending = false;
    DeleteAccountSection *m_deleteSection;
    FormSection *m_errorSection;
    QProgressBar *m_progress;
    QPointer<RecoveryKeySheet> m_sheet;
};

} // namespace ferrow
