// Clips copied while the service cannot be reached, on virtual time against the real local
// service: they must go as soon as the service answers again.
#include "SyncServiceFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace ferrow;
using namespace ferrow::test;
using namespace std::chrono_literals;

namespace {

using TransportError = NetworkSession::TransportError;

class PgSyncOutageTest : public SyncServiceFixture {
protected:
    struct Outage {
        const char *name;
        std::function<void()> begin;
        std::function<void()> end;
    };

    void runUntil(qint64 at, SyncDevice &a, SyncDevice &b)
    {
        letTimePass(std::chrono::milliseconds(at - scheduler->now()), a, b);
    }

    // Copies on `a` early, midway and late in an outage of `length`, then, once the service
    // is back, one more a second later: the first push that gets through must carry them all.
    void expectCopiesGoWithTheFirstPushThrough(const Outage &outage, std::chrono::seconds length, SyncDevice &a,
                                               SyncDevice &b)
    {
        SCOPED_TRACE(testing::Message() << outage.name << " for " << length.count() << " s");
        outage.begin();
        const qint64 start = scheduler->now();
        QStringList during;
        for (const auto at : {1s, length / 2, length - 1s}) {
            runUntil(start + std::chrono::milliseconds(at).count(), a, b);
            during << a.copy(secret(QStringLiteral("copied %1 s into %2 of %3 s")
                                        .arg(at.count()).arg(QLatin1String(outage.name)).arg(length.count())))
                          .id;
            debounce();
        }
        runUntil(start + std::chrono::milliseconds(length).count(), a, b);

        std::optional<QStringList> firstThrough;
        a.network().onAnswer = [&](const NetworkSession::Request &request, NetworkSession::Response &response) {
            if (!firstThrough && GatedNetwork::restRequest("POST", QStringLiteral("items"))(request)
                && response.status / 100 == 2)
                firstThrough = idsIn(*request.body);
        };
        outage.end();
        const qint64 back = scheduler->now();
        const QByteArray duringRows = "id IN ('" + during.join(QStringLiteral("','")).toUtf8() + "')";
        ASSERT_EQ(serverCount(duringRows), 0);
        waitUntil([&] { return a.account().isLive() && b.account().isLive(); });
        letTimePass(1s, a, b);
        a.copy(secret(QStringLiteral("copied after %1 of %2 s").arg(QLatin1String(outage.name)).arg(length.count())));
        debounce();
        while (serverCount(duringRows) < during.size() && scheduler->now() - back < 120'000)
            letTimePass(250ms, a, b);
        a.network().onAnswer = nullptr;

        ASSERT_TRUE(firstThrough);
        for (const QString &id : std::as_const(during))
            EXPECT_TRUE(firstThrough->contains(id)) << "left for a later push: " << id.toStdString();
        // The copy a second after the return, its debounce and a step: no backoff.
        EXPECT_LE(scheduler->now() - back, 2'000) << "ms after the service's return";
        // B hears of them from the service, or at its periodic sync at the latest.
        for (auto waited = 0ms; b.liveTexts() != a.liveTexts() && waited < 70s; waited += 250ms)
            letTimePass(250ms, a, b);
        EXPECT_EQ(b.liveTexts(), a.liveTexts());
        EXPECT_TRUE(a.items().dirtyItems(100).isEmpty());
    }
};

// issue 29: rows whose push failed because the service could not be reached waited out the
// backoff meant for answers that leave rows out, so after an outage the clips copied during
// it reached the service up to a minute after a fresh copy did.
TEST_F(PgSyncOutageTest, CopiesMadeDuringAnOutageGoWithTheFirstPushThatGetsThrough)
{
    const auto devices = pair();
    SyncDevice &a = *devices.first;
    SyncDevice &b = *devices.second;
    service::RealtimeBehaviour refused;
    refused.refuseUpgrade = true;
    const Outage outages[] = {
        {"the service stopped", [&] { stopService(); }, [&] { startService(); }},
        {"the connection cut, every request timing out",
         [&] {
             a.network().setOffline(true, TransportError::Kind::TimedOut);
             backend->setRealtimeBehaviour(refused);
             backend->dropWebSockets();
         },
         [&] {
             a.network().setOffline(false);
             backend->setRealtimeBehaviour({});
         }},
    };
    for (const Outage &outage : outages) {
        for (const auto length : {15s, 40s, 65s})
            expectCopiesGoWithTheFirstPushThrough(outage, length, a, b);
    }
}

// The same with the service up but its database away: every request is answered 503.
class PgSyncDatabaseAwayTest : public PgSyncOutageTest {
protected:
    void configure(service::BackendOptions &options) override
    {
        cluster = PostgresCluster::start();
        options.databaseConnection = cluster->connectionInfo();
    }

    std::unique_ptr<PostgresCluster> cluster;
};

TEST_F(PgSyncDatabaseAwayTest, CopiesMadeWhileTheDatabaseIsAwayGoWithTheFirstPushThatGetsThrough)
{
    const auto devices = pair();
    const Outage away{"the database away", [&] { cluster->stopServer(); }, [&] { cluster->startServer(); }};
    expectCopiesGoWithTheFirstPushThrough(away, 40s, *devices.first, *devices.second);
}

} // namespace
