/*
 * Builds BackendFailure values. Each factory fixes the kind, status and text, and unsent() copies
 * a failure with only its sent flag changed.
 */
#include "BackendFailure.h"

namespace ferrow {

BackendFailure::BackendFailure(Kind kind, int status, QString description, bool fromService, bool sent)
    : Failure(std::move(description))
    , m_kind(kind)
    , m_status(status)
    , m_fromService(fromService)
    , m_sent(sent)
{
}

BackendFailure BackendFailure::unsent() const
{
    // The copy keeps kind, status, description and service flag.
    BackendFailure failure(*this);
    failure.m_sent = false;
    return failure;
}

BackendFailure BackendFailure::server(int status, QString message, bool fromService)
{
    return BackendFailure(Kind::Server, status, std::move(message), fromService);
}

BackendFailure BackendFailure::transport(const QString &platformText, bool sent)
{
    // Transport failures have no HTTP answer, so their status is 0.
    return BackendFailure(Kind::Transport, 0, QStringLiteral("Could not reach the server: ") + platformText, false,
                          sent);
}

BackendFailure BackendFailure::notSignedIn()
{
    return BackendFailure(Kind::NotSignedIn, 0, QStringLiteral("Not signed in."), false, false);
}

BackendFailure BackendFailure::needsEmailConfirmation()
{
    // Uses the constructor defaults: not from the service, and sent.
    return BackendFailure(Kind::NeedsEmailConfirmation, 0,
                          QStringLiteral("Account created. Check your email for a confirmation link, then sign in."));
}

} // namespace ferrow
