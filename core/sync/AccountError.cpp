#include "sync/AccountError.h"

namespace ferrow {

AccountError::AccountError(Kind kind, QString description) : Failure(std::move(description)), m_kind(kind) {}

AccountError AccountError::wrongPassphrase()
{
    return AccountError(Kind::wrongPassphrase,
                        QStringLiteral("That passphrase doesn't match the one used on your other devices. "
                                       "Check for typos and capital letters, then try again."));
}

} // namespace ferrow
