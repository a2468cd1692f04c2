/*
 * Checks that the network session verifies server certificates, both for auth requests and for the
 * realtime socket. A loopback server with a freshly made self-signed certificate is the endpoint.
 * A session with default trust must refuse it with a transport failure, while one whose
 * configuration lists that certificate as an authority must get through. A realtime channel to the
 * same untrusted server must schedule a reconnect and never report itself connected.
 */
#include "backend/InMemorySecretStore.h"
#include "backend/NetworkSession.h"
#include "backend/RealtimeChannel.h"
#include "backend/SupabaseAuth.h"
#include "support/AwaitTask.h"
#include "support/TempDir.h"

#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTest>

#include <gtest/gtest.h>

using namespace ferrow;
using namespace ferrow::test;
using namespace std::chrono_literals;

namespace {

// A TLS endpoint on loopback with a self-signed certificate made for 127.0.0.1 at test start.
// Every request gets 200 with an empty JSON object.
class SelfSignedServer {
public:
    // Uses EXPECT rather than ASSERT, so a failed step marks the test failed while the constructor
    // carries on to listen.
    explicit SelfSignedServer(const TempDir &dir)
    {
        const QString cert = dir.filePath(QStringLiteral("cert.pem"));
        const QString key = dir.filePath(QStringLiteral("key.pem"));
        const int status = QProcess::execute(
            QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
             QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
             QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
             QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert});
        EXPECT_EQ(status, 0) << "openssl could not make the test certificate";
        certificate = QSslCertificate::fromPath(cert).value(0);
        QFile keyFile(key);
        EXPECT_TRUE(keyFile.open(QIODevice::ReadOnly));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(certificate);
        tls.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa));
        server.setSslConfiguration(tls);
        QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, [this] {
            // Drains every waiting connection, since one signal can stand for several.
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QIODevice::readyRead, socket, [socket] {
                    // Waits until a read holds the blank line that ends the request head, then
                    // answers with a fixed two-byte JSON body and closes the socket.
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                                  "Connection: close\r\n\r\n{}");
                    socket->disconnectFromHost();
                });
            }
        });
        // Listens on a port the system picks; url() reads it back from the server each time.
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
    }

    QUrl url() const { return QUrl(QStringLiteral("https://127.0.0.1:") + QString::number(server.serverPort())); }

    QSslServer server;
    QSslCertificate certificate;
};

class TlsVerificationTest : public ::testing::Test {
protected:
    TempDir dir;
    // Declared after dir, so the temporary directory exists before the server writes its key and
    // certificate into it.
    SelfSignedServer tls{dir};
};

} // namespace

TEST_F(TlsVerificationTest, UntrustedCertificateIsATransportFailureAndATrustedOneWorks)
{
    NetworkSession untrusting;
    SupabaseAuth auth(SupabaseConfig(tls.url(), QStringLiteral("anon")), &untrusting,
                      KeyVault(QStringLiteral("s"), QStringLiteral("a"), std::make_shared<InMemorySecretStore>()));
    try {
        awaitTask(auth.sendPasswordReset(QStringLiteral("a@example.com"), QUrl(QStringLiteral("https://f.example/r"))));
        ADD_FAILURE() << "a self-signed certificate must not be accepted";
    } catch (const BackendFailure &failure) {
        EXPECT_EQ(failure.kind(), BackendFailure::Kind::Transport);
    }

    // The same server is fine once its certificate is a trusted authority of the session.
    NetworkSession trusting;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // The trusting session keeps the default settings, except that its authorities now hold only
    // the test certificate.
    configuration.setCaCertificates({tls.certificate});
    trusting.setSslConfiguration(configuration);
    SupabaseAuth trusted(SupabaseConfig(tls.url(), QStringLiteral("anon")), &trusting,
                         KeyVault(QStringLiteral("s"), QStringLiteral("a"), std::make_shared<InMemorySecretStore>()));
    awaitTask(trusted.sendPasswordReset(QStringLiteral("a@example.com"), QUrl(QStringLiteral("https://f.example/r"))));
}

TEST_F(TlsVerificationTest, RealtimeSocketToAnUntrustedServerNeverGoesLive)
{
    NetworkSession untrusting;
    auto store = std::make_shared<InMemorySecretStore>();
    // A session valid for an hour is stored first, so the channel works with a signed-in auth and
    // the only obstacle left is the certificate.
    const SupabaseSession session{QStringLiteral("a"), QStringLiteral("r"), Timestamp::now() + 1h, QStringLiteral("u")};
    store->write(QStringLiteral("s"), QStringLiteral("a"), session.encode());
    SupabaseAuth auth(SupabaseConfig(tls.url(), QStringLiteral("anon")), &untrusting,
                      KeyVault(QStringLiteral("s"), QStringLiteral("a"), store));
    RealtimeChannel channel(SupabaseConfig(tls.url(), QStringLiteral("anon")), &auth, &untrusting);
    // The https base becomes a wss socket address, so the socket goes through the same TLS checks.
    EXPECT_EQ(channel.socketURL().scheme(), QStringLiteral("wss"));
    channel.setTiming({25s, 10s, 60s, 5s});
    bool scheduled = false;
    // The test takes this signal as the channel's response to the refused connection.
    QObject::connect(&channel, &RealtimeChannel::reconnectScheduled, [&] { scheduled = true; });
    awaitTask(channel.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return scheduled; }, 5000));
    EXPECT_FALSE(channel.isConnected());
    channel.stop();
}
