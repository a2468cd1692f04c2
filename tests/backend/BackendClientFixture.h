#pragma once

#include "LocalBackend.h"

#include "backend/InMemorySecretStore.h"
#include "backend/KeyVault.h"
#include "backend/NetworkSession.h"
#include "backend/SupabaseAuth.h"
#include "backend/SupabaseConfig.h"
#include "support/AwaitTask.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

namespace ferrow::test {

// The client's objects wired to a scripted local service, with an in-memory secret store
// and a clock the test moves.
class BackendClientFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        backend.start();
        config.emplace(backend.baseUrl(), backend.anonKey());
        auth = std::make_unique<SupabaseAuth>(*config, &network, vault());
        auth->setClock([this] { return clock; });
    }

    KeyVault vault() { return KeyVault(QStringLiteral("com.kestova.ferrow.session"), QStringLiteral("supabase"), store); }

    // A session answer with the given tokens that expires `lifetime` after the clock.
    QByteArray sessionAnswer(const QString &access = QStringLiteral("access-1"),
                             const QString &refresh = QStringLiteral("refresh-1"),
                             std::chrono::seconds lifetime = std::chrono::hours(1)) const
    {
        const QJsonObject object{
            {QStringLiteral("access_token"), access},
            {QStringLiteral("refresh_token"), refresh},
            {QStringLiteral("token_type"), QStringLiteral("bearer")},
            {QStringLiteral("expires_at"), double((clock + lifetime).toMSecsSinceEpoch()) / 1000.0},
            {QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), QStringLiteral("user-1")},
                                                 {QStringLiteral("email"), QStringLiteral("a@example.com")}}},
        };
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    }

    // Puts a session into the secret store as an earlier launch would have left it.
    void storeSession(std::chrono::seconds lifetime, const QString &access = QStringLiteral("stored-access"))
    {
        const SupabaseSession session{access, QStringLiteral("stored-refresh"), clock + lifetime, QStringLiteral("user-1")};
        store->write(QStringLiteral("com.kestova.ferrow.session"), QStringLiteral("supabase"), session.encode());
    }

    std::optional<SupabaseSession> storedSession() const
    {
        const auto bytes = store->item(QStringLiteral("com.kestova.ferrow.session"), QStringLiteral("supabase"));
        return bytes ? SupabaseSession::decode(*bytes, clock) : std::nullopt;
    }

    QList<service::HttpRequest> requestsTo(const QByteArray &path) const
    {
        QList<service::HttpRequest> matching;
        for (const auto &request : backend.requests())
            if (request.path == path)
                matching.append(request);
        return matching;
    }

    static QJsonObject jsonOf(const QByteArray &body) { return QJsonDocument::fromJson(body).object(); }

    // The service's config moved to a loopback port that refuses every connection for the
    // whole test. A stopped service's port won't do: a parallel test may start listening on it.
    // The port stays bound here without listening and without address sharing, so connections
    // are refused and nobody else can take it.
    SupabaseConfig refusingConfig()
    {
        if (refusingPort.state() != QAbstractSocket::BoundState
            && !refusingPort.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress))
            ADD_FAILURE() << "cannot hold a loopback port: " << refusingPort.errorString().toStdString();
        QUrl url = backend.baseUrl();
        url.setPort(refusingPort.localPort());
        return SupabaseConfig(url, backend.anonKey());
    }

    service::LocalBackend backend;
    std::optional<SupabaseConfig> config;
    NetworkSession network;
    std::shared_ptr<InMemorySecretStore> store = std::make_shared<InMemorySecretStore>();
    Timestamp clock = Timestamp::fromMSecsSinceEpoch(1'800'000'000'000);
    std::unique_ptr<SupabaseAuth> auth;
    QTcpSocket refusingPort;
};

} // namespace ferrow::test
