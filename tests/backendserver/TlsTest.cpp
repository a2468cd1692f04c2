// The service over TLS with a throw-away certificate for 127.0.0.1: trusted when the client is
// given the certificate, refused otherwise.
#include "RealtimeClient.h"

#include "LocalBackend.h"
#include "support/TempDir.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslKey>

#include <gtest/gtest.h>

using namespace ferrow::service;
using namespace ferrow::test;

namespace {

// Each test makes its own self-signed certificate in a temporary folder and starts a TLS backend
// with it.
class TlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QProcess openssl;
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                       QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                       QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"),
                       dir.filePath(QStringLiteral("key.pem")), QStringLiteral("-out"), dir.filePath(QStringLiteral("cert.pem"))});
        // waitForFinished returns false on the 30 s timeout and also when openssl cannot be
        // started.
        ASSERT_TRUE(openssl.waitForFinished(30000)) << "openssl did not finish";
        // Merged channels let this message show openssl's error output as well.
        ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAll().constData();

        QFile certFile(dir.filePath(QStringLiteral("cert.pem")));
        QFile keyFile(dir.filePath(QStringLiteral("key.pem")));
        ASSERT_TRUE(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
        certificate = QSslCertificate(certFile.readAll(), QSsl::Pem);
        QSslConfiguration server = QSslConfiguration::defaultConfiguration();
        server.setLocalCertificate(certificate);
        // The key is read as EC to match -newkey ec above.
        server.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem));
        server.setPeerVerifyMode(QSslSocket::VerifyNone); // clients bring no certificate
        BackendOptions options;
        options.tls = server;
        backend = std::make_unique<LocalBackend>(options);
        backend->start();
        // The scripted 200 answer makes the only failure a client can see a TLS one.
        backend->script("POST", "/auth/v1/token", ScriptedAnswer::json(200, "{}"));
    }

    QSslConfiguration trusting() const
    {
        QSslConfiguration client = QSslConfiguration::defaultConfiguration();
        // Adding the certificate as a CA is what lets its own self-signature validate.
        client.addCaCertificate(certificate);
        return client;
    }

    // A manager per call: Qt reuses an established connection whatever the request's TLS settings.
    QNetworkReply::NetworkError post(const std::optional<QSslConfiguration> &configuration)
    {
        QNetworkAccessManager manager;
        QUrl url = backend->baseUrl();
        url.setPath(QStringLiteral("/auth/v1/token"));
        QNetworkRequest request(url);
        request.setRawHeader("apikey", backend->anonKey().toUtf8());
        if (configuration)
            request.setSslConfiguration(*configuration);
        // The reply is declared after the manager, so it is deleted first when the scope ends.
        std::unique_ptr<QNetworkReply> reply(manager.post(request, QByteArray("{}")));
        // The event loop is pumped for up to 10 s, and the reply's error is returned whether or
        // not it finished.
        EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
        return reply->error();
    }

    TempDir dir;
    QSslCertificate certificate;
    std::unique_ptr<LocalBackend> backend;
};

TEST_F(TlsTest, HttpsWorksWithTheCertificateTrustedAndFailsWithout)
{
    EXPECT_EQ(backend->baseUrl().scheme(), QStringLiteral("https"));
    // The default configuration does not know the self-signed certificate, so the handshake fails.
    EXPECT_EQ(post(std::nullopt), QNetworkReply::SslHandshakeFailedError);
    EXPECT_EQ(post(trusting()), QNetworkReply::NoError);
    // Only the trusted post is counted, because the refused one never got past the handshake.
    EXPECT_EQ(backend->requests().size(), 1);
}

TEST_F(TlsTest, SecureWebSocketJoins)
{
    RealtimeClient client;
    client.socket.setSslConfiguration(trusting());
    QUrl url(QStringLiteral("wss://127.0.0.1/realtime/v1/websocket?apikey=ferrow-local-anon-key&vsn=1.0.0"));
    url.setPort(backend->port());
    client.socket.open(url);
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.socket.state() == QAbstractSocket::ConnectedState; }, 10000));
    client.sendJoin(QStringLiteral("token"));
    const auto frames = client.waitForFrames(2);
    // Only the first of the two frames that were waited for is checked.
    EXPECT_EQ(statusOf(frames.value(0)), QStringLiteral("ok"));
}

} // namespace
