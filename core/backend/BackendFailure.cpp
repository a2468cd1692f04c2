#include "BackendFailure.h"

namespace ferrow {

BackendFailure::BackendFailure(Kind kind, int status, QString description, bool fromService)
    : Failure(std::move(description))
    , m_kind(kind)
    , m_status(status)
    , m_fromService(fromService)
{
}

BackendFailure BackendFailure::server(int status, QString message, bool fromService)
{
    return BackendFailure(Kind::Server, status, std::move(message), fromService);
}

BackendFailure BackendFailure::transport(const QString &platformText)
{
    return BackendFailure(Kind::Transport, 0, QStringLiteral("Could not reach the server: ") + platformText);
}

BackendFailure BackendFailure::notSignedIn()
{
    return BackendFailure(Kind::NotSignedIn, 0, QStringLiteral("Not signed in."));
}

BackendFailure BackendFailure::needsEmailConfirmation()
{
    return BackendFailure(Kind::NeedsEmailConfirmation, 0,
                          QStringLiteral("Account created. Check your email for a confirmation link, then sign in."));
}

} // namespace ferrow
