#pragma once

#include "support/Failure.h"

namespace ferrow {

// The account controller's own refusal: a passphrase or recovery key that does not
// match the key check stored with the account.
class AccountError : public Failure {
public:
    enum class Kind { wrongPassphrase };

    static AccountError wrongPassphrase();

    Kind kind() const noexcept { return m_kind; }

private:
    AccountError(Kind kind, QString description);

    Kind m_kind;
};

} // namespace ferrow
