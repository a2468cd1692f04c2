#pragma once

#include "support/Failure.h"

namespace ferrow {

// What a call to the account service failed with, whether it went through the auth
// client or the row client: one type, so a caller's catch cannot miss the other's.
// description() is the user-facing text; status() the HTTP status of a server answer
// (0 otherwise).
class BackendFailure : public Failure {
public:
    enum class Kind { Server, Transport, NotSignedIn, NeedsEmailConfirmation };

    // fromService: the answer carried the service's own error object, not a page that a
    // proxy, a gateway or a captive portal sent in its place.
    static BackendFailure server(int status, QString message, bool fromService = false);
    // sent: see NetworkSession::TransportError::wasSent().
    static BackendFailure transport(const QString &platformText, bool sent = true);
    static BackendFailure notSignedIn();
    static BackendFailure needsEmailConfirmation();

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }
    bool isFromService() const { return m_fromService; }
    // False when the request that failed provably never reached the service, so it did
    // nothing with it; true for every answer and whenever that is not known.
    bool wasSent() const { return m_sent; }
    // The same failure, for a request that was never sent because of it (a call that
    // needed a token it could not get).
    BackendFailure unsent() const;

private:
    BackendFailure(Kind kind, int status, QString description, bool fromService = false, bool sent = true);
    Kind m_kind;
    int m_status;
    bool m_fromService;
    bool m_sent;
};

} // namespace ferrow
