// ferrow-backend: the local account service, for trying sync against a real PostgreSQL.
//   ferrow-backend --pg "host=/tmp/pg dbname=postgres" [--port 54321] [--anon-key KEY]
#include "BackendJournal.h"
#include "BackendServer.h"

#include "support/Failure.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

using namespace ferrow::service;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local account service on one loopback port."));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any)."),
                                  QStringLiteral("port"), QStringLiteral("54321"));
    const QCommandLineOption anonKey(QStringLiteral("anon-key"), QStringLiteral("Anonymous key clients must send."),
                                     QStringLiteral("key"));
    const QCommandLineOption database(QStringLiteral("pg"), QStringLiteral("libpq connection string."),
                                      QStringLiteral("conninfo"));
    const QCommandLineOption schema(QStringLiteral("schema"), QStringLiteral("Schema holding the tables."),
                                    QStringLiteral("name"), QStringLiteral("ferrow"));
    const QCommandLineOption confirm(QStringLiteral("confirm-email"),
                                     QStringLiteral("New accounts must confirm their address (see the log)."));
    parser.addOptions({port, anonKey, database, schema, confirm});
    parser.process(app);

    BackendOptions options;
    options.port = quint16(parser.value(port).toUInt());
    if (parser.isSet(anonKey))
        options.anonKey = parser.value(anonKey);
    if (parser.isSet(database))
        options.databaseConnection = parser.value(database);
    options.schemaName = parser.value(schema);
    options.requireEmailConfirmation = parser.isSet(confirm);

    BackendJournal journal;
    BackendServer server(options, journal);
    QTextStream out(stdout);
    try {
        const quint16 bound = server.start();
        out << "ferrow-backend listening on http://127.0.0.1:" << bound
            << (options.databaseConnection ? "" : " (no database: scripted answers only)") << Qt::endl;
    } catch (const ferrow::Failure &failure) {
        QTextStream(stderr) << failure.description() << Qt::endl;
        return 1;
    }
    return app.exec();
}
