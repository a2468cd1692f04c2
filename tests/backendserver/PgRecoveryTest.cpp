#include "ServiceFixture.h"

#include <QScopeGuard>

#include <csignal>

using namespace ferrow;
using namespace ferrow::test;

namespace {

// A cluster of its own, so stopping it leaves the other suites alone.
class PgRecoveryTest : public ServiceFixture {
protected:
    QString databaseConnection() override
    {
        cluster = PostgresCluster::start();
        return cluster->connectionInfo();
    }

    std::unique_ptr<PostgresCluster> cluster;
};

} // namespace

// issue 15: after the database stopped and came back, every request answered 500 until the
// service was restarted.
TEST_F(PgRecoveryTest, TheServiceAnswersAgainAsSoonAsTheDatabaseIsBack)
{
    const Account al = signUp("al@example.com");
    ASSERT_EQ(upsert(al, "items", {item(al, "a1", "2024-05-01T12:00:00.000Z")}).status, 201);

    cluster->stopServer();
    EXPECT_EQ(send("GET", "/rest/v1/items?select=id", {}, al.accessToken).status, 503) << "no database, no answer";
    cluster->startServer();

    // The very next requests: a read, a write and a sign-in, each on a new connection.
    const QJsonArray before = items(al);
    ASSERT_EQ(before.size(), 1) << "nothing lost";
    EXPECT_EQ(before[0].toObject()["id"].toString(), "a1");
    EXPECT_EQ(upsert(al, "items", {item(al, "a2", "2024-05-01T12:00:01.000Z")}).status, 201);
    EXPECT_EQ(items(al).size(), 2);
    EXPECT_EQ(post("/auth/v1/token?grant_type=password", {{"email", "al@example.com"}, {"password", "correct horse"}})
                  .status,
              200);
}

// issue 23: after a lost connection, connecting again to a database that accepts and never
// answers waited without end on the service's only thread. It gives up and answers 503.
TEST_F(PgRecoveryTest, ConnectingAgainToADatabaseThatDoesNotAnswerEndsIn503)
{
    const Account al = signUp("al@example.com");
    service::PgConnection &behind = db(); // connected while the server still answers
    const auto postmaster = pid_t(cluster->serverPid());
    ASSERT_GT(postmaster, 0);
    ASSERT_EQ(::kill(postmaster, SIGSTOP), 0);
    auto resume = qScopeGuard([postmaster] { ::kill(postmaster, SIGCONT); });
    behind.exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
                " WHERE backend_type = 'client backend' AND pid <> pg_backend_pid()");

    const QList<QByteArray> headers{"apikey: ferrow-local-anon-key", "Authorization: Bearer " + al.accessToken.toUtf8()};
    const ProbeAnswer stalled = exchange(port, httpRequest("GET", "/rest/v1/items?select=id", {}, headers), 60'000);
    EXPECT_EQ(stalled.status, 503) << "the service must answer while the database does not";

    resume.dismiss();
    ::kill(postmaster, SIGCONT);
    EXPECT_EQ(send("GET", "/rest/v1/items?select=id", {}, al.accessToken).status, 200);
}
