#pragma once

#include "sync/SyncState.h"

#include <QString>

namespace ferrow {

// The account pane's rules, apart from its widgets. Lengths count user-perceived
// characters (grapheme clusters).
namespace AccountRules {

constexpr int kMinPasswordLength = 6;
constexpr int kMinPassphraseLength = 8;
// A recovery key has 52 key characters; whatever else was typed (dashes, spaces, line
// breaks) counts too, and the controller judges the rest.
constexpr int kMinRecoveryKeyLength = 52;

qsizetype graphemeCount(const QString &text);

// "Sign In" / "Create Account": an e-mail (any text, blanks count) and a long enough password.
bool canSignIn(const QString &email, const QString &password);

struct PassphraseForm {
    QString passphrase;
    QString confirmation;
    bool isNewAccount = true;
    bool usingRecoveryKey = false;
    QString recoveryKey;
};
// A new passphrase must be confirmed by exactly the same text: the key is derived from
// the passphrase as typed, so a confirmation that is merely canonically equivalent would
// not prove the user can type it again.
bool canSubmit(const PassphraseForm &form);

// The "Sync" row of the signed-in section.
QString syncStatusText(const SyncState &state, bool isLive);

// The sign-up consent sentence with the terms and privacy pages as links (rich text built
// from our own addresses only), or the plain sentence when an address is not usable.
struct ConsentText {
    QString text;
    bool hasLinks = false;
};
ConsentText signUpConsentText();
ConsentText signUpConsentText(const QUrl &terms, const QUrl &privacy);

} // namespace AccountRules

} // namespace ferrow
