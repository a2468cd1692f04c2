#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace ferrow {

// Where reports go, from a Sentry-style DSN "https://PUBLIC_KEY@HOST[:PORT][/PREFIX]/PROJECT".
// Only https is accepted, and plain http on a loopback host (for local servers and tests).
// A secret key in the DSN is ignored and never sent.
struct CrashEndpoint {
    QUrl envelopeUrl;  // https://HOST[:PORT][/PREFIX]/api/PROJECT/envelope/
    QString publicKey;

    static std::optional<CrashEndpoint> parse(const QString &dsn);

    // The value of the X-Sentry-Auth header.
    QByteArray authHeader() const;
};

} // namespace ferrow
