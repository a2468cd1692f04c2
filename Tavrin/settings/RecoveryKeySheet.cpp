/*
 * A window-modal dialog that shows a recovery key, lets the user copy it through a caller-supplied
 * function, and closes only after the confirmation box is ticked and Done is pressed. Done's click
 * accepts the dialog and then calls onDismiss. closeEvent lets a close through only once the
 * result is Accepted. reject is empty, so Escape and other rejection paths leave the dialog open.
 */
#include "settings/RecoveryKeySheet.h"

#include "settings/FormSection.h"
#include "settings/ProminentButton.h"
#include "settings/SymbolIcon.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ferrow {

RecoveryKeySheet::RecoveryKeySheet(QString text, std::function<void(const QString &)> copy,
                                   std::function<void()> onDismiss, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_text(std::move(text)),
      m_confirmed(new QCheckBox(QStringLiteral("I have written this down somewhere safe"), this)),
      m_done(new ProminentButton(QStringLiteral("Done"), this))
{
    setWindowModality(Qt::WindowModal);
    setFixedWidth(460);

    QWidget *title = symbolLabel(QStringLiteral("key.fill"), QStringLiteral("Save your recovery key"), this);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);

    auto *key = new QLabel(m_text, this);
    key->setObjectName(QStringLiteral("key"));
    // Plain text, so the key appears exactly as given, whatever characters it holds.
    key->setTextFormat(Qt::PlainText);
    key->setWordWrap(true);
    // The key can be selected with the mouse, so it can be copied by hand as well as with the
    // button.
    key->setTextInteractionFlags(Qt::TextSelectableByMouse);
    key->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    key->setStyleSheet(QStringLiteral("QLabel { padding: 12px; border-radius: 8px; background: rgba(127, 127, 127, 26); }"));

    QPushButton *copyButton = FormSection::button(QStringLiteral("Copy to clipboard"), this);
    copyButton->setObjectName(QStringLiteral("copy"));
    copyButton->setIcon(symbolIcon(QStringLiteral("doc.on.doc")));
    m_confirmed->setObjectName(QStringLiteral("confirmed"));
    m_done->setObjectName(QStringLiteral("done"));
    // Done starts disabled. Only the check box's toggled signal enables it, and unticking the box
    // disables it again.
    m_done->setEnabled(false);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(m_done);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    column->addWidget(title);
    column->addWidget(FormSection::caption(
        QStringLiteral("This is the only way back into your history if you forget your passphrase. We do not keep a "
                       "copy. If you lose both, the history is gone permanently."),
        this));
    column->addWidget(key);
    column->addWidget(copyButton, 0, Qt::AlignLeft);
    column->addWidget(m_confirmed);
    column->addLayout(bottom);

    // The copy function moves into the lambda, which the dialog then owns. It receives the stored
    // key, not the label's text.
    connect(copyButton, &QPushButton::clicked, this, [this, copy = std::move(copy)] { copy(m_text); });
    connect(m_confirmed, &QCheckBox::toggled, m_done, &QPushButton::setEnabled);
    connect(m_done, &QPushButton::clicked, this, [this, onDismiss = std::move(onDismiss)] {
        // Accepts first, so result() is already Accepted when onDismiss runs and any later close
        // event is let through.
        QDialog::accept();
        onDismiss();
    });
}

void RecoveryKeySheet::reject()
{
    // Escape would dismiss a key the user has not confirmed saving.
}

void RecoveryKeySheet::closeEvent(QCloseEvent *event)
{
    // Until Done has accepted the dialog, every close request is ignored. The base handler is not
    // called in either case.
    if (result() != QDialog::Accepted)
        event->ignore();
}

} // namespace ferrow
