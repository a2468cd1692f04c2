#include "settings/AccountPane.h"

#include "settings/DeleteAccountSection.h"
#include "settings/FormPage.h"
#include "settings/FormSection.h"
#include "settings/PassphraseSection.h"
#include "settings/ReadySection.h"
#include "settings/RecoveryKeySheet.h"
#include "settings/SignInSection.h"
#include "settings/SymbolIcon.h"

#include "sync/Account.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace ferrow {

AccountPane::AccountPane(Account &account, CopySecret copySecret, QWidget *parent)
    : QWidget(parent), m_account(account), m_copySecret(std::move(copySecret)), m_form(new FormPage(this)),
      m_stageHolder(new QWidget), m_deleteSection(new DeleteAccountSection(account)), m_errorSection(new FormSection),
      m_progress(new QProgressBar(this))
{
    auto *stageLayout = new QVBoxLayout(m_stageHolder);
    stageLayout->setContentsMargins(0, 0, 0, 0);
    m_form->column()->insertWidget(0, m_stageHolder);
    m_form->addSection(m_deleteSection);
    m_form->addSection(m_errorSection);
    m_errorSection->setObjectName(QStringLiteral("errorRow"));
    QWidget *error = symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), QString(), m_errorSection);
    FormSection::tint(error, QColor(0xe0, 0x7b, 0x00));
    m_errorSection->addRow(error);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_form);
    m_progress->setRange(0, 0); // indeterminate
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(64, 8);
    m_progress->hide();

    connect(&m_account, &Account::stageChanged, this, &AccountPane::showStage);
    connect(&m_account, &Account::busyChanged, this, &AccountPane::showBusy);
    connect(&m_account, &Account::errorMessageChanged, this, &AccountPane::showError);
    connect(&m_account, &Account::recoveryKeyToShowChanged, this, &AccountPane::showSheet);
    showStage();
    showBusy();
    showError();
}

AccountPane::~AccountPane()
{
    delete m_sheet;
}

// A new stage gets a new section, so it starts from empty fields; a repeated
// notification of the same stage keeps what the user typed.
void AccountPane::showStage()
{
    const Account::Stage stage = m_account.stage();
    if (int(stage) != m_shownStage) {
        m_shownStage = int(stage);
        delete m_stageSection;
        switch (stage) {
        case Account::Stage::signedOut:
            m_stageSection = new SignInSection(m_account, m_stageHolder);
            break;
        case Account::Stage::needsPassphrase:
            m_stageSection = new PassphraseSection(m_account, m_stageHolder);
            break;
        case Account::Stage::ready:
            m_stageSection = new ReadySection(m_account, m_stageHolder);
            break;
        }
        m_stageHolder->layout()->addWidget(m_stageSection);
        m_stageSection->show(); // now, not on the next turn, so it can take the keys
        orderTabChain();
        m_focusPending = isVisible();
        focusFirstField();
    }
    m_deleteSection->setVisible(stage != Account::Stage::signedOut);
}

// A stage's section is made after the sections below it, so Qt's chain, which follows
// creation, would visit "Delete Account…" first: chain the stops top to bottom, each
// section's in its own order. Qt leaves alone a chain that is already right around its
// circle, so a pane ordered before it joins its window still starts at "Delete Account…"
// there; the pane orders it again each time it is shown.
void AccountPane::orderTabChain()
{
    const QList<QWidget *> stops = m_stageSection->tabStops() + m_deleteSection->tabStops();
    for (qsizetype i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

// A new stage puts the keys in its first stop, a text field where it has one, not on the
// tab bar the user clicked last.
void AccountPane::focusFirstField()
{
    if (!m_focusPending || !m_form->isEnabled())
        return;
    m_focusPending = false;
    for (QWidget *stop : m_stageSection->tabStops()) {
        if (stop->isVisibleTo(this) && stop->isEnabled()) {
            stop->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void AccountPane::showBusy()
{
    const bool busy = m_account.busy();
    m_form->setEnabled(!busy);
    m_progress->setVisible(busy);
    if (busy)
        m_progress->raise();
    else
        focusFirstField(); // a stage that arrived while the form was disabled

}

RecoveryKeySheet *AccountPane::sheet() const
{
    return m_sheet;
}

bool AccountPane::isBusyShown() const
{
    return !m_form->isEnabled() && m_progress->isVisibleTo(this);
}

void AccountPane::showError()
{
    const auto &message = m_account.errorMessage();
    m_errorSection->setVisible(message.has_value());
    m_errorSection->findChild<QLabel *>(QStringLiteral("text"))->setText(message.value_or(QString()));
}

// The sheet is on screen exactly while the account holds a key and the pane is
// shown; a different key replaces it with a fresh sheet.
void AccountPane::showSheet()
{
    const auto &key = m_account.recoveryKeyToShow();
    if (m_sheet && (!key || m_sheet->text() != *key)) {
        m_sheet->hide();
        m_sheet->deleteLater();
        m_sheet = nullptr;
    }
    if (!key || !isVisible())
        return;
    if (m_sheet) {
        m_sheet->show(); // hidden with the window it belongs to, back with it
        return;
    }
    m_sheet = new RecoveryKeySheet(*key, m_copySecret, [account = QPointer(&m_account)] {
        if (account)
            account->clearRecoveryKeyToShow();
    }, this);
    m_sheet->show();
}

void AccountPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    orderTabChain();
    showSheet();
}

void AccountPane::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    clearSecrets();
}

void AccountPane::clearSecrets()
{
    if (auto *signIn = qobject_cast<SignInSection *>(m_stageSection))
        signIn->clearSecrets();
    if (auto *passphrase = qobject_cast<PassphraseSection *>(m_stageSection))
        passphrase->clearSecrets();
}

void AccountPane::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_progress->move((width() - m_progress->width()) / 2, (height() - m_progress->height()) / 2);
}

} // namespace ferrow
