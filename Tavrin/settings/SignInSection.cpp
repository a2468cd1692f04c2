/*
 * A form that switches between signing in and creating an account, sends the typed credentials to
 * the account in a background task, and can request a password-reset mail. showState is the one
 * place where the header, button texts, enabled state and visible rows are derived from
 * m_creatingAccount, m_resetSentTo and the fields, so every change to those calls it. Tasks
 * capture the field values when clicked and reach this section only through a QPointer, so a
 * result that arrives after the section is gone is dropped.
 */
#include "settings/SignInSection.h"

#include "settings/AccountRules.h"
#include "settings/ProminentButton.h"
#include "settings/SymbolIcon.h"

#include "app/TaskLauncher.h"
#include "sync/Account.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace ferrow {

SignInSection::SignInSection(Account &account, QWidget *parent)
    : FormSection(QString(), parent), m_account(account), m_email(new QLineEdit(this)), m_password(new QLineEdit(this)),
      m_primary(new ProminentButton(QString(), this)), m_switchMode(linkButton(QString(), this)),
      m_forgot(linkButton(QStringLiteral("Forgot password?"), this)), m_resetNote(nullptr),
      m_consent(caption(QString(), this))
{
    m_email->setObjectName(QStringLiteral("email"));
    m_password->setObjectName(QStringLiteral("password"));
    m_primary->setObjectName(QStringLiteral("primary"));
    m_switchMode->setObjectName(QStringLiteral("switchMode"));
    m_forgot->setObjectName(QStringLiteral("forgot"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    m_password->setEchoMode(QLineEdit::Password);
    // The sensitive-data and no-prediction hints ask input methods not to learn or suggest the
    // password.
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    addRow(QStringLiteral("Email"), m_email);
    addRow(QStringLiteral("Password"), m_password);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_primary);
    buttons->addWidget(m_switchMode);
    buttons->addStretch(1);
    buttons->addWidget(m_forgot);
    addRow(buttons);

    // The note row is built here, not in the initialiser list. The showState call at the end of
    // the constructor needs it to be set.
    m_resetNote = symbolLabel(QStringLiteral("envelope"), QString(), this);
    m_resetNote->setObjectName(QStringLiteral("resetNote"));
    addRow(m_resetNote);

    // Our own two addresses are the only markup here; the rest of the form is plain text.
    const AccountRules::ConsentText consent = AccountRules::signUpConsentText();
    m_consent->setObjectName(QStringLiteral("consent"));
    // Rich text is used only when the consent text carries links, so other text is never parsed as
    // markup.
    m_consent->setTextFormat(consent.hasLinks ? Qt::RichText : Qt::PlainText);
    m_consent->setText(consent.text);
    // Links open from the label itself; no handler here is involved.
    m_consent->setOpenExternalLinks(true);
    addFooterWidget(m_consent);
    setFooter(QStringLiteral("This password signs you in. It is not what encrypts your clipboard. You set a separate "
                             "passphrase next, and that one never leaves this device."));

    // Typing in either field reruns showState, so the primary button's enabled state follows
    // canSignIn keystroke by keystroke.
    connect(m_email, &QLineEdit::textChanged, this, &SignInSection::showState);
    connect(m_password, &QLineEdit::textChanged, this, &SignInSection::showState);
    connect(m_primary, &QPushButton::clicked, this, &SignInSection::submit);
    connect(m_switchMode, &QPushButton::clicked, this, &SignInSection::toggleMode);
    connect(m_forgot, &QPushButton::clicked, this, &SignInSection::requestReset);
    showState();
}

void SignInSection::showState()
{
    setHeader(m_creatingAccount ? QStringLiteral("Create an account") : QStringLiteral("Sign in"));
    m_primary->setText(m_creatingAccount ? QStringLiteral("Create Account") : QStringLiteral("Sign In"));
    // The primary button is enabled only while AccountRules accepts the current e-mail and
    // password, in either mode.
    m_primary->setEnabled(AccountRules::canSignIn(m_email->text(), m_password->text()));
    m_switchMode->setText(m_creatingAccount ? QStringLiteral("I already have an account")
                                            : QStringLiteral("Create one instead"));
    // "Forgot password?" is hidden while creating an account, and the consent text is shown only
    // then.
    m_forgot->setVisible(!m_creatingAccount);
    m_consent->setVisible(m_creatingAccount);
    // The note stays hidden until a reset mail has been sent. This section never clears
    // m_resetSentTo, so the note survives mode switches.
    m_resetNote->setVisible(m_resetSentTo.has_value());
    if (m_resetSentTo) {
        // The label is found by the object name that symbolLabel gives it.
        m_resetNote->findChild<QLabel *>(QStringLiteral("text"))
            ->setText(QStringLiteral("If ") + *m_resetSentTo +
                      QStringLiteral(" has an account, a reset link is on its way. This resets your sign-in password "
                                     "only; your passphrase is unchanged."));
    }
}

// The other mode starts where its keys go: at the e-mail.
void SignInSection::toggleMode()
{
    m_creatingAccount = !m_creatingAccount;
    showState();
    // OtherFocusReason, because neither a click nor Tab moved the focus there.
    m_email->setFocus(Qt::OtherFocusReason);
}

QList<QWidget *> SignInSection::tabStops() const
{
    return {m_email, m_password, m_primary, m_switchMode, m_forgot};
}

void SignInSection::clearSecrets()
{
    // Only the password is cleared; the e-mail stays for the next attempt.
    m_password->clear();
}

void SignInSection::submit()
{
    // The values are copied now, so editing the fields or switching mode while the request runs
    // does not change what is sent.
    const QString email = m_email->text();
    const QString password = m_password->text();
    const bool creating = m_creatingAccount;
    TaskLauncher::start(this, [self = QPointer(this), account = QPointer(&m_account), email, password,
                               creating]() -> QCoro::Task<> {
        // Separate awaits: GCC 12 mishandles a temporary task chosen by ?: inside co_await.
        if (account && creating)
            co_await account->signUp(email, password);
        else if (account)
            co_await account->signIn(email, password);
        // The password is cleared once the request finishes, whether or not it succeeded and even
        // when the account was gone and nothing was sent, provided the section still exists.
        if (self)
            self->clearSecrets();
    });
}

void SignInSection::requestReset()
{
    // The e-mail is captured when the button is clicked.
    TaskLauncher::start(this, [self = QPointer(this), account = QPointer(&m_account),
                               email = m_email->text()]() -> QCoro::Task<> {
        if (!account)
            co_return;
        const bool sent = co_await account->sendPasswordReset(email);
        // If the request fails or the section is gone, nothing on screen changes.
        if (self && sent) {
            self->m_resetSentTo = self->m_email->text();
            self->showState();
        }
    });
}

} // namespace ferrow
