/*
 * Describes the backend a client talks to and joins request paths onto its base URL. production()
 * settles the process-wide value once, from the build settings or from an environment override
 * that fromOverride() must accept first; fromOverride() can also be called alone.
 */
#include "SupabaseConfig.h"

#include "SupabaseBuildConfig.h"
#include "support/Log.h"

#include <QHostAddress>

namespace ferrow {

SupabaseConfig::SupabaseConfig(QUrl url, QString anonKey)
    : m_url(std::move(url))
    , m_anonKey(std::move(anonKey))
{
}

QUrl SupabaseConfig::appending(const QString &path) const
{
    QUrl result = m_url;
    QString base = result.path();
    // Joins with exactly one slash: an empty base path becomes "/", so appending("auth/v1") yields
    // "/auth/v1", and a base of "/x/" gives "/x/auth/v1".
    if (!base.endsWith(u'/'))
        base += u'/';
    result.setPath(base + path);
    return result;
}

std::optional<SupabaseConfig> SupabaseConfig::fromOverride(const QString &url, const QString &anonKey)
{
    const QUrl parsed(url, QUrl::StrictMode);
    // A path beyond "/", a query or a fragment is refused, because appending() would carry it into
    // every request URL.
    if (!parsed.isValid() || parsed.host().isEmpty() || anonKey.isEmpty() || parsed.hasQuery() || parsed.hasFragment()
        || !(parsed.path().isEmpty() || parsed.path() == u"/"))
        return std::nullopt;
    const QString scheme = parsed.scheme();
    // A host name other than localhost does not parse as a QHostAddress, so it never counts as
    // loopback.
    const bool loopback = parsed.host() == u"localhost" || QHostAddress(parsed.host()).isLoopback();
    if (scheme != u"https" && !(scheme == u"http" && loopback))
        return std::nullopt;
    QUrl base = parsed;
    base.setPath(QString());
    return SupabaseConfig(base, anonKey);
}

const SupabaseConfig &SupabaseConfig::production()
{
    // A function-local static: initialised once, thread-safely, on first use.
    static const SupabaseConfig config = [] {
        const QString url = qEnvironmentVariable("FERROW_BACKEND_URL");
        const QString key = qEnvironmentVariable("FERROW_BACKEND_ANON_KEY");
        // With only one of the two variables set, fromOverride() fails on the empty one, and the
        // build settings are used after a warning.
        if (!url.isEmpty() || !key.isEmpty()) {
            if (auto override = fromOverride(url, key))
                return *override;
            qCWarning(log::lifecycle) << "Ignoring the backend override: it needs an https URL and a key";
        }
        return SupabaseConfig(QUrl(QString::fromUtf8(build::backendUrl)), QString::fromUtf8(build::backendAnonKey));
    }();
    return config;
}

} // namespace ferrow
