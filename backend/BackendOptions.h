#pragma once

#include <QDateTime>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace ferrow::service {

struct BackendOptions {
    // Public by design, like the hosted project's anonymous key; checked on every request.
    QString anonKey = QStringLiteral("ferrow-local-anon-key");
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    quint16 port = 0;
    // libpq connection string; without it the service answers only scripted requests.
    std::optional<QString> databaseConnection;
    // Empty: a fresh private schema, dropped on stop. Named: created when missing and kept.
    QString schemaName;
    bool requireEmailConfirmation = false;
    std::chrono::seconds accessTokenLifetime{3600};
    // How long after a refresh grant ends a repeat of it gets the same session, as long as that
    // session's refresh token is unused: the device may never have received the answer.
    std::chrono::milliseconds refreshRepeatWindow{10'000};
    // The time that window is measured by; tests move it by hand. Called on the service thread.
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTimeUtc(); };
    qint64 maxBodyBytes = 512LL * 1024 * 1024;
    // Session time zone of the database, which a hosted project's may be too; the service
    // serves every timestamp in UTC whatever it is.
    QString timeZone = QStringLiteral("UTC");
    // With a certificate and key, the port speaks https and wss only.
    std::optional<QSslConfiguration> tls;
};

} // namespace ferrow::service
