/*
 * Builds two forms inside one section and shows one at a time: a passphrase form with a
 * new/existing choice, and a recovery-key form. Every text change, choice toggle or form switch
 * runs showState(). showState() reads the fields through form(), picks the visible form, header,
 * footer and button text, and enables both submit buttons from AccountRules::canSubmit. Submitting
 * hands the text to the account in a task that holds the section and the account only through
 * guarded pointers.
 */
#include "settings/PassphraseSection.h"

#include "settings/ProminentButton.h"
#include "settings/RecoveryKeyField.h"

#include "app/TaskLauncher.h"
#include "sync/Account.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace ferrow {

namespace {

// Button-group ids for the choice; comparing checkedId() with kNew gives the isNew flag sent with
// a passphrase.
constexpr int kNew = 1;
constexpr int kExisting = 0;

QLineEdit *secretField(const QString &name, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    // Masked input, with hints asking input methods not to show, learn or predict the text.
    field->setEchoMode(QLineEdit::Password);
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    return field;
}

} // namespace

PassphraseSection::PassphraseSection(Account &account, QWidget *parent)
    : FormSection(QString(), parent), m_account(account), m_passphraseForm(new QWidget(this)),
      m_recoveryForm(new QWidget(this)), m_choice(new QButtonGroup(this)),
      m_passphrase(secretField(QStringLiteral("passphrase"), m_passphraseForm)),
      m_confirmation(secretField(QStringLiteral("confirmation"), m_passphraseForm)), m_confirmationRow(nullptr),
      m_passphraseSubmit(new ProminentButton(QString(), m_passphraseForm)),
      m_toRecovery(linkButton(QStringLiteral("I lost my passphrase, use a recovery key"), m_passphraseForm)),
      m_recoveryKey(new RecoveryKeyField(m_recoveryForm)),
      m_recoverySubmit(new ProminentButton(QStringLiteral("Unlock"), m_recoveryForm)),
      m_toPassphrase(linkButton(QStringLiteral("Use my passphrase instead"), m_recoveryForm))
{
    // The passphrase form: a two-way choice drawn as a segmented control, the fields,
    // the button and the way to the recovery key.
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    // New comes first and is checked below, so the form starts in set-a-passphrase mode with the
    // confirmation row visible.
    for (const auto &[id, text] : {std::pair{kNew, QStringLiteral("New passphrase")},
                                   std::pair{kExisting, QStringLiteral("Existing passphrase")}}) {
        QPushButton *segment = button(text, m_passphraseForm);
        segment->setObjectName(id == kNew ? QStringLiteral("newPassphrase") : QStringLiteral("existingPassphrase"));
        // Checkable buttons in a QButtonGroup, which is exclusive by default, behave like radio
        // segments.
        segment->setCheckable(true);
        m_choice->addButton(segment, id);
        segments->addWidget(segment);
    }
    segments->addStretch(1);
    m_choice->button(kNew)->setChecked(true);

    m_passphraseSubmit->setObjectName(QStringLiteral("passphraseSubmit"));
    m_toRecovery->setObjectName(QStringLiteral("useRecoveryKey"));
    auto *passphraseRows = new QFormLayout(m_passphraseForm);
    passphraseRows->setContentsMargins(0, 0, 0, 0);
    passphraseRows->addRow(segments);
    passphraseRows->addRow(label(QStringLiteral("Passphrase"), m_passphraseForm), m_passphrase);
    QLabel *confirmationLabel = label(QStringLiteral("Confirm passphrase"), m_passphraseForm);
    passphraseRows->addRow(confirmationLabel, m_confirmation);
    // Only the label is kept, so showState can hide it together with the confirmation field for an
    // existing passphrase.
    m_confirmationRow = confirmationLabel;
    auto *actions = new QHBoxLayout;
    actions->addWidget(m_passphraseSubmit);
    actions->addWidget(m_toRecovery);
    actions->addStretch(1);
    passphraseRows->addRow(actions);

    // The recovery-key form.
    m_recoveryKey->setObjectName(QStringLiteral("recoveryKey"));
    m_recoverySubmit->setObjectName(QStringLiteral("recoverySubmit"));
    m_toPassphrase->setObjectName(QStringLiteral("usePassphrase"));
    auto *recoveryRows = new QVBoxLayout(m_recoveryForm);
    recoveryRows->setContentsMargins(0, 0, 0, 0);
    recoveryRows->addWidget(m_recoveryKey);
    recoveryRows->addWidget(m_recoverySubmit, 0, Qt::AlignLeft);
    recoveryRows->addWidget(m_toPassphrase, 0, Qt::AlignLeft);

    addRow(m_passphraseForm);
    addRow(m_recoveryForm);

    // A toggle also reports the button being unchecked; acting only on the checked one runs
    // switchMode once per change.
    connect(m_choice, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            switchMode();
    });
    connect(m_passphrase, &QLineEdit::textChanged, this, &PassphraseSection::showState);
    connect(m_confirmation, &QLineEdit::textChanged, this, &PassphraseSection::showState);
    connect(m_recoveryKey, &QPlainTextEdit::textChanged, this, &PassphraseSection::showState);
    connect(m_toRecovery, &QPushButton::clicked, this, [this] { setUsingRecoveryKey(true); });
    connect(m_toPassphrase, &QPushButton::clicked, this, [this] { setUsingRecoveryKey(false); });
    connect(m_passphraseSubmit, &QPushButton::clicked, this, &PassphraseSection::submitPassphrase);
    connect(m_recoverySubmit, &QPushButton::clicked, this, &PassphraseSection::submitRecoveryKey);
    // Sets the initial visibility, texts and button states.
    showState();
}

AccountRules::PassphraseForm PassphraseSection::form() const
{
    // A snapshot of every field: isNew comes from the checked segment and usingRecoveryKey from
    // the form switch.
    return {m_passphrase->text(), m_confirmation->text(), m_choice->checkedId() == kNew, m_usingRecoveryKey,
            m_recoveryKey->toPlainText()};
}

void PassphraseSection::showState()
{
    const AccountRules::PassphraseForm state = form();
    // The form to show appears before the other hides, and takes the keys first if the other
    // holds them: hiding the control that holds them hands them on along the chain, past
    // this section to "Delete Account…".
    QWidget *shown = state.usingRecoveryKey ? m_recoveryForm : m_passphraseForm;
    QWidget *hidden = state.usingRecoveryKey ? m_passphraseForm : m_recoveryForm;
    // Showing first and then moving focus keeps the keys inside this section. isAncestorOf is
    // false when the window has no focus widget.
    shown->setVisible(true);
    if (hidden->isAncestorOf(window()->focusWidget()))
        focusFirstField();
    hidden->setVisible(false);
    m_confirmation->setVisible(state.isNewAccount);
    m_confirmationRow->setVisible(state.isNewAccount);
    if (state.usingRecoveryKey) {
        setHeader(QStringLiteral("Recovery key"));
        setFooter(QString());
    } else {
        setHeader(state.isNewAccount ? QStringLiteral("Set your passphrase") : QStringLiteral("Enter your passphrase"));
        setFooter(QStringLiteral("This is what encrypts your clipboard. It never leaves this device and we cannot "
                                 "reset it. If you forget it, only the recovery key can get your history back."));
    }
    m_passphraseSubmit->setText(state.isNewAccount ? QStringLiteral("Set Passphrase") : QStringLiteral("Unlock"));
    // The same readiness enables both submit buttons; only the visible form's button can be
    // pressed.
    const bool ready = AccountRules::canSubmit(state);
    m_passphraseSubmit->setEnabled(ready);
    m_recoverySubmit->setEnabled(ready);
}

void PassphraseSection::setUsingRecoveryKey(bool on)
{
    m_usingRecoveryKey = on;
    switchMode();
}

void PassphraseSection::switchMode()
{
    showState();
    focusFirstField();
}

void PassphraseSection::focusFirstField()
{
    // QPlainTextEdit and QLineEdit share only QWidget, hence the cast that gives the conditional
    // one type.
    QWidget *first = m_usingRecoveryKey ? static_cast<QWidget *>(m_recoveryKey) : m_passphrase;
    first->setFocus(Qt::OtherFocusReason);
}

QList<QWidget *> PassphraseSection::tabStops() const
{
    return {m_passphrase, m_confirmation, m_choice->button(kNew), m_choice->button(kExisting), m_passphraseSubmit,
            m_toRecovery, m_recoveryKey, m_recoverySubmit, m_toPassphrase};
}

void PassphraseSection::clearSecrets()
{
    // The recovery key is cleared here too, unlike after a recovery attempt.
    m_passphrase->clear();
    m_confirmation->clear();
    m_recoveryKey->clear();
}

void PassphraseSection::submitPassphrase()
{
    // The passphrase and choice are copied at click time, so edits made during the await do not
    // change what is sent.
    TaskLauncher::start(this, [self = QPointer(this), account = QPointer(&m_account), passphrase = m_passphrase->text(),
                               isNew = m_choice->checkedId() == kNew]() -> QCoro::Task<> {
        // If the account is gone the call is skipped, but the fields are still cleared.
        if (account)
            co_await account->usePassphrase(passphrase, isNew);
        // The section may have been destroyed while the attempt ran, hence the guard before
        // clearing both passphrase fields.
        if (self) {
            self->m_passphrase->clear();
            self->m_confirmation->clear();
        }
    });
}

void PassphraseSection::submitRecoveryKey()
{
    // The key text stays in the field afterwards, so a typo can be corrected in place.
    TaskLauncher::start(this, [account = QPointer(&m_account), text = m_recoveryKey->toPlainText()]() -> QCoro::Task<> {
        // No field is cleared afterwards, so only the account needs guarding here.
        if (account)
            co_await account->useRecoveryKey(text);
    });
}

} // namespace ferrow
