#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace ferrow {

// Which backend project the client talks to: its base URL (scheme and host, no path)
// and the anonymous API key sent with every request. An immutable value.
class SupabaseConfig {
public:
    SupabaseConfig(QUrl url, QString anonKey);

    const QUrl &url() const { return m_url; }
    const QString &anonKey() const { return m_anonKey; }

    QUrl authURL() const { return appending(QStringLiteral("auth/v1")); }
    QUrl restURL() const { return appending(QStringLiteral("rest/v1")); }
    QUrl functionsURL() const { return appending(QStringLiteral("functions/v1")); }

    // The url with one more path component ("a/b" appends two).
    QUrl appending(const QString &path) const;

    // The one configuration of the process: the build-time settings, replaced by
    // FERROW_BACKEND_URL and FERROW_BACKEND_ANON_KEY when both are set (read once).
    static const SupabaseConfig &production();

    // The environment override rule on its own, so it can be checked without
    // touching the process-wide value. An override must be https, except on a
    // loopback host where the local server speaks plain http.
    static std::optional<SupabaseConfig> fromOverride(const QString &url, const QString &anonKey);

private:
    QUrl m_url;
    QString m_anonKey;
};

} // namespace ferrow
