// ferrow-backend: the local account service, for trying sync against a real PostgreSQL.
//   ferrow-backend --pg "host=/tmp/pg dbname=postgres" [--port 54321] [--anon-key KEY]
#include "BackendJournal.h"
#include "BackendServer.h"

#include "support/Failure.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSslKey>
#include <QTextStream>

#include <optional>

using namespace ferrow::service;

namespace {

// The server side of https/wss from PEM files (an RSA or EC key); no value when unreadable.
std::optional<QSslConfiguration> serverTls(const QString &certificatePath, const QString &keyPath)
{
    // Both files must open; when either cannot, there is no value, and main prints an error and
    // exits with status 1.
    QFile certFile(certificatePath);
    QFile keyFile(keyPath);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return std::nullopt;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(certFile.readAll(), QSsl::Pem));
    const QByteArray keyPem = keyFile.readAll();
    // An RSA key is tried first, then EC; if the PEM parses as neither, there is no configuration.
    QSslKey privateKey(keyPem, QSsl::Rsa, QSsl::Pem);
    if (privateKey.isNull())
        privateKey = QSslKey(keyPem, QSsl::Ec, QSsl::Pem);
    if (privateKey.isNull())
        return std::nullopt;
    tls.setPrivateKey(privateKey);
    // Clients are not asked for certificates; they verify ours.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local account service on one loopback port."));
    parser.addHelpOption();
    // The default is 54321; 0 leaves the choice of port to the system, and the port actually bound
    // is printed after start().
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any)."),
                                  QStringLiteral("port"), QStringLiteral("54321"));
    const QCommandLineOption anonKey(QStringLiteral("anon-key"), QStringLiteral("Anonymous key clients must send."),
                                     QStringLiteral("key"));
    const QCommandLineOption database(QStringLiteral("pg"), QStringLiteral("libpq connection string."),
                                      QStringLiteral("conninfo"));
    const QCommandLineOption schema(QStringLiteral("schema"), QStringLiteral("Schema holding the tables."),
                                    QStringLiteral("name"), QStringLiteral("ferrow"));
    const QCommandLineOption certificate(QStringLiteral("tls-cert"), QStringLiteral("PEM certificate: serve https/wss."),
                                         QStringLiteral("file"));
    const QCommandLineOption key(QStringLiteral("tls-key"), QStringLiteral("PEM private key of the certificate."),
                                 QStringLiteral("file"));
    parser.addOptions({port, anonKey, database, schema, certificate, key});
    parser.process(app);

    BackendOptions options;
    // A value that is not a number reads as 0, so the server then listens on any free port.
    options.port = quint16(parser.value(port).toUInt());
    if (parser.isSet(anonKey))
        options.anonKey = parser.value(anonKey);
    // Without --pg the connection stays unset, and the startup line reports scripted answers only.
    if (parser.isSet(database))
        options.databaseConnection = parser.value(database);
    // Always set, since the option defaults to "ferrow".
    options.schemaName = parser.value(schema);
    if (parser.isSet(certificate)) {
        // The key path is not checked on its own: without --tls-key it is empty, the file fails to
        // open, and the run exits with status 1.
        options.tls = serverTls(parser.value(certificate), parser.value(key));
        if (!options.tls) {
            QTextStream(stderr) << "cannot read the TLS certificate or key" << Qt::endl;
            return 1;
        }
    }

    // The journal does not record in this program.
    BackendJournal journal(BackendJournal::Recording::Off);
    BackendServer server(options, journal);
    QTextStream out(stdout);
    try {
        // start() reports failure by throwing ferrow::Failure, which is caught below and ends the
        // run with status 1.
        const quint16 bound = server.start();
        out << "ferrow-backend listening on " << (options.tls ? "https" : "http") << "://127.0.0.1:" << bound
            << (options.databaseConnection ? "" : " (no database: scripted answers only)") << Qt::endl;
    } catch (const ferrow::Failure &failure) {
        QTextStream(stderr) << failure.description() << Qt::endl;
        return 1;
    }
    // Only after a successful start does the event loop run, serving requests until the
    // application quits.
    return app.exec();
}
