/*
 * Starts a LocalBackend per test against a Postgres cluster, inside a schema with a fresh random
 * name, and drops that schema after the backend has been destroyed. Tests reach the service over
 * plain HTTP through send and post. These add the anon api key and a JSON content type, plus a
 * bearer token and a Prefer header when they are given. The remaining helpers decode answers, sign
 * up accounts, build item rows and upsert or list items. db() opens a direct connection to the
 * same schema, so a test can look at the stored rows without going through the service. SetUp must
 * run before any helper, because it sets both the port and the schema name.
 */
#pragma once

#include "HttpProbe.h"

#include "LocalBackend.h"
#include "PgConnection.h"
#include "Tokens.h"
#include "support/PostgresCluster.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace ferrow::test {

// accountFrom fills these fields from a session answer, and any missing key gives an empty string.
struct Account {
    QString userId;
    QString accessToken;
    QString refreshToken;
};

// The stateful service on the private cluster, in a schema of its own that the fixture drops.
class ServiceFixture : public ::testing::Test {
protected:
    // SetUp overwrites databaseConnection and schemaName, so any values passed here for those two
    // are lost.
    explicit ServiceFixture(service::BackendOptions options = {}) : m_options(std::move(options)) {}

    void SetUp() override
    {
        m_options.databaseConnection = databaseConnection();
        // The first 12 characters of a digest of fresh random bytes keep each test's schema apart.
        // The name is later spliced unquoted into DROP SCHEMA, so it has to stay a plain
        // identifier.
        m_options.schemaName = QStringLiteral("fb_test_") + QString::fromLatin1(service::tokens::digest(service::tokens::random()).left(12));
        backend = std::make_unique<service::LocalBackend>(m_options);
        // send needs the port returned here, so no helper can be used before SetUp.
        port = backend->start();
    }

    // The shared cluster, unless a test needs one of its own.
    virtual QString databaseConnection() { return PostgresCluster::sharedConnectionInfo(); }

    void TearDown() override
    {
        if (!backend)
            return; // the cluster never came up; SetUp has already failed the test
        // Destroying the backend first means the schema is dropped only once the service has
        // stopped.
        backend.reset();
        // If no test touched db(), this is the point where it opens its connection. CASCADE also
        // removes every table in the schema.
        db().execScript("DROP SCHEMA IF EXISTS " + m_options.schemaName.toUtf8() + " CASCADE");
    }

    // A superuser connection to the service's schema, for looking behind the service.
    service::PgConnection &db()
    {
        // The connection opens on first use and is then reused for the rest of the test.
        if (!m_db) {
            m_db = std::make_unique<service::PgConnection>(*m_options.databaseConnection);
            // Passing false to set_config keeps the search_path for the whole session rather than
            // one transaction, so unqualified table names resolve to the test's schema.
            m_db->exec("SELECT set_config('search_path', $1, false)", {m_options.schemaName.toUtf8()});
        }
        return *m_db;
    }

    ProbeAnswer post(const QByteArray &target, const QJsonObject &body, const QString &token = {})
    {
        return send("POST", target, QJsonDocument(body).toJson(QJsonDocument::Compact), token);
    }

    ProbeAnswer send(const QByteArray &method, const QByteArray &target, const QByteArray &body = {},
                     const QString &token = {}, const QByteArray &prefer = {})
    {
        // Authorization is added only for a non-empty token. An Account from a failed sign-up,
        // with an empty token, therefore sends anonymous requests.
        QList<QByteArray> headers{"apikey: ferrow-local-anon-key", "Content-Type: application/json"};
        if (!token.isEmpty())
            headers << "Authorization: Bearer " + token.toUtf8();
        if (!prefer.isEmpty())
            headers << "Prefer: " + prefer;
        return exchange(port, httpRequest(method, target, body, headers));
    }

    static QJsonObject object(const ProbeAnswer &answer) { return QJsonDocument::fromJson(answer.body).object(); }
    static QJsonArray array(const ProbeAnswer &answer) { return QJsonDocument::fromJson(answer.body).array(); }

    static Account accountFrom(const QJsonObject &session)
    {
        return {session.value(QLatin1String("user")).toObject().value(QLatin1String("id")).toString(),
                session.value(QLatin1String("access_token")).toString(),
                session.value(QLatin1String("refresh_token")).toString()};
    }

    Account signUp(const QString &email, const QString &password = QStringLiteral("correct horse"))
    {
        const auto answer = post("/auth/v1/signup", {{"email", email}, {"password", password}});
        // EXPECT rather than ASSERT keeps the test running with an empty Account, and the answer
        // body is printed on failure.
        EXPECT_EQ(answer.status, 200) << answer.body.constData();
        return accountFrom(object(answer));
    }

    // A row of `items` as the client writes it.
    static QJsonObject item(const Account &owner, const QString &id, const QString &updatedAt,
                            const QString &hash = QStringLiteral("h"))
    {
        // created_at is fixed and only updated_at varies, so the default ordering in items()
        // follows the caller's updatedAt values. byte_size 2 matches the two bytes of the
        // hex-escaped ciphertext.
        return {{"id", id},
                {"user_id", owner.userId},
                {"content_type", "text"},
                {"ciphertext", "\\x00ff"},
                {"content_hash", hash},
                {"byte_size", 2},
                {"pinned", false},
                {"folder_id", QJsonValue::Null},
                {"created_at", "2024-05-01T12:00:00.000Z"},
                {"updated_at", updatedAt},
                {"deleted_at", QJsonValue::Null}};
    }

    ProbeAnswer upsert(const Account &owner, const QByteArray &table, const QJsonArray &rows,
                       const QByteArray &resolution = "merge-duplicates")
    {
        // With the default, this sends the header "Prefer:
        // resolution=merge-duplicates,return=minimal", and all rows go in one JSON array.
        return send("POST", "/rest/v1/" + table, QJsonDocument(rows).toJson(QJsonDocument::Compact), owner.accessToken,
                    "resolution=" + resolution + ",return=minimal");
    }

    // By default this reads at most 500 rows, oldest updated_at first.
    QJsonArray items(const Account &reader, const QByteArray &query = "select=*&order=updated_at.asc&limit=500")
    {
        const auto answer = send("GET", "/rest/v1/items?" + query, {}, reader.accessToken);
        EXPECT_EQ(answer.status, 200) << answer.body.constData();
        return array(answer);
    }

    service::BackendOptions m_options;
    std::unique_ptr<service::LocalBackend> backend;
    // The port stays 0 until SetUp starts the backend.
    quint16 port = 0;

private:
    std::unique_ptr<service::PgConnection> m_db;
};

} // namespace ferrow::test
