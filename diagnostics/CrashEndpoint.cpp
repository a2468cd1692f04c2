/*
 * Turns a DSN into the envelope URL and the public key that reports are posted with, rejecting any
 * DSN without a host, a key or a project.
 */
#include "CrashEndpoint.h"

#include <QHostAddress>

namespace ferrow {

namespace {

bool isLoopback(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

std::optional<CrashEndpoint> CrashEndpoint::parse(const QString &dsn)
{
    const QUrl url(dsn.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.userName().isEmpty() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    const QString scheme = url.scheme();
    if (scheme != u"https" && !(scheme == u"http" && isLoopback(url.host())))
        return std::nullopt;

    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    // Example: path "/prefix/42/" is trimmed to "/prefix/42", giving slash 7, project "42" and
    // envelope path "/prefix/api/42/envelope/"; path "/42" gives slash 0 and "/api/42/envelope/".
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString project = path.mid(slash + 1);
    if (slash < 0 || project.isEmpty())
        return std::nullopt;

    QUrl envelope;
    envelope.setScheme(scheme);
    envelope.setHost(url.host());
    // port() is -1 when the DSN names none, which leaves the envelope URL without a port.
    envelope.setPort(url.port());
    envelope.setPath(path.left(slash) + QStringLiteral("/api/") + project + QStringLiteral("/envelope/"));
    return CrashEndpoint{envelope, url.userName()};
}

QByteArray CrashEndpoint::authHeader() const
{
    return "Sentry sentry_version=7, sentry_client=ferrow-crash/1.0, sentry_key=" + publicKey.toUtf8();
}

} // namespace ferrow
