#pragma once

#include "support/Failure.h"

namespace ferrow {

// The account controller's own refusal: a passphrase or recovery key that does not
// match the key check stored with the account. Also the texts of the controller's
// notices, shown where its errors are shown.
class AccountError : public Failure {
public:
    enum class Kind { wrongPassphrase };

    static AccountError wrongPassphrase();

    // The sign-in worked, but the keyring could not keep the session past this run.
    static QString sessionNotKept(const QString &detail);
    // The key passed its check and sync runs, but the keyring could not keep it.
    static QString keyNotKept(const QString &detail);
    // The keyring keeps items only until the user logs out of the desktop.
    static QString keyKeptUntilLogout();
    // The service no longer accepts the session: the account or its sign-in is gone.
    static QString sessionGone();
    // The stored key was kept although none of the account's clips it tried would open.
    static QString someClipsUnreadable();

    Kind kind() const noexcept { return m_kind; }

private:
    AccountError(Kind kind, QString description);

    Kind m_kind;
};

} // namespace ferrow
