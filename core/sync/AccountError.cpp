/*
 * Builds the controller's one thrown refusal and the notice texts shown beside its errors. Only
 * wrongPassphrase makes an AccountError; the others return plain strings for the caller to
 * display, two of them with the keyring's own reason spliced in.
 */
#include "sync/AccountError.h"

namespace ferrow {

AccountError::AccountError(Kind kind, QString description) : Failure(std::move(description)), m_kind(kind) {}

AccountError AccountError::wrongPassphrase()
{
    return AccountError(Kind::wrongPassphrase,
                        QStringLiteral("That passphrase doesn't match the one used on your other devices. "
                                       "Check for typos and capital letters, then try again."));
}

QString AccountError::sessionNotKept(const QString &detail)
{
    // The detail fills the single %1 slot, so the keyring's reason appears inside the parentheses
    // of the notice.
    return QStringLiteral("You are signed in, but the keyring could not save your sign-in (%1), so Tavrin will "
                          "ask you to sign in again after it restarts.")
        .arg(detail);
}

QString AccountError::keyNotKept(const QString &detail)
{
    return QStringLiteral("Sync is on, but the keyring could not save your key (%1), so Tavrin will ask for "
                          "your passphrase again after it restarts.")
        .arg(detail);
}

QString AccountError::keyKeptUntilLogout()
{
    return QStringLiteral("Sync is on. This desktop's keyring keeps your sign-in and key only until you log out, "
                          "so Tavrin will ask for them again at your next login.");
}

QString AccountError::sessionGone()
{
    // A deleted account is named only as an example, since signOutIfSessionGone shows this for any
    // session the service reports gone.
    return QStringLiteral("You were signed out: the server no longer accepts this sign-in, for example because "
                          "the account was deleted on another device. Your history stays on this computer.");
}

QString AccountError::someClipsUnreadable()
{
    return QStringLiteral("Some clips in your account cannot be decrypted: they may be damaged. Sync goes on with "
                          "the others.");
}

} // namespace ferrow
