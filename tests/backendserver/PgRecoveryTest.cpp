#include "ServiceFixture.h"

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
    EXPECT_EQ(send("GET", "/rest/v1/items?select=id", {}, al.accessToken).status, 500) << "no database, no answer";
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
