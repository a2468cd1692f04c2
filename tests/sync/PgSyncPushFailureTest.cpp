// Pushes that fail after they reached the service, on virtual time against the real local
// service: rows the service itself fails wait and are passed over, rows whose push got no
// answer go once more, and neither keeps newer copies out or floods the service.
#include "SyncServiceFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <numeric>

using namespace ferrow;
using namespace ferrow::test;
using namespace std::chrono_literals;

namespace {

using Request = NetworkSession::Request;
using Response = NetworkSession::Response;

const auto clipPush = GatedNetwork::restRequest("POST", QStringLiteral("items"));

class PgSyncPushFailureTest : public SyncServiceFixture {
protected:
    // A copy on `a` every two seconds for `span`; returns their ids.
    QStringList copyEveryTwoSeconds(std::chrono::seconds span, SyncDevice &a, SyncDevice &b, const QString &what)
    {
        QStringList ids;
        for (auto at = 0s; at < span; at += 2s) {
            ids << copyAndDebounce(a, secret(QStringLiteral("%1 %2").arg(what).arg(ids.size())));
            letTimePass(2s - 300ms, a, b);
        }
        return ids;
    }

    // Every write of a clip row that `condition` picks fails inside the service, as a statement
    // time-out does: the service answers with its own error and a 5xx status.
    void failRowsWhere(const QByteArray &condition)
    {
        db().execScript("CREATE FUNCTION fail_rows() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF " + condition
                        + " THEN RAISE EXCEPTION USING ERRCODE = 'query_canceled',"
                          " MESSAGE = 'canceling statement due to statement timeout'; END IF; RETURN NEW; END $$;"
                          "CREATE TRIGGER fail_rows BEFORE INSERT OR UPDATE ON items"
                          " FOR EACH ROW EXECUTE FUNCTION fail_rows()");
    }
    void stopFailingRows() { db().execScript("DROP TRIGGER fail_rows ON items; DROP FUNCTION fail_rows()"); }

    qint64 onService(const QStringList &ids)
    {
        return serverCount("id IN ('" + ids.join(QStringLiteral("','")).toUtf8() + "')");
    }

    // How often each clip went out in a push of `d` from now on, and the bytes those pushes carried.
    struct Pushes {
        QHash<QString, int> sends;
        qint64 bytes = 0;
        int count = 0;
        int mostSends() const { return sends.isEmpty() ? 0 : *std::max_element(sends.cbegin(), sends.cend()); }
        int rows() const { return std::accumulate(sends.cbegin(), sends.cend(), 0); }
    };
    static void countPushes(SyncDevice &d, Pushes &pushes)
    {
        d.network().onSend = [&pushes](const Request &request) {
            if (!clipPush(request) || !request.body)
                return;
            ++pushes.count;
            pushes.bytes += request.body->size();
            for (const QString &id : idsIn(*request.body))
                ++pushes.sends[id];
        };
    }

    // The retries a backoff from 2 s, doubling up to a minute, allows within `span` of the
    // first failure.
    static int retriesWithin(std::chrono::milliseconds span)
    {
        int retries = 0;
        for (auto due = 2s, wait = 2s; due <= span; wait = std::min<std::chrono::seconds>(wait * 2, 60s), due += wait)
            ++retries;
        return retries;
    }
};

// issue 33: one clip the service failed with a server error went again with every cycle, in
// one push with every later copy, so none of them reached the service (0 of 20).
TEST_F(PgSyncPushFailureTest, AClipTheServiceFailsWaitsWhileLaterCopiesGoAlone)
{
    SyncDevice *a, *b;
    std::tie(a, b) = pair(); // not a structured binding: clang 14 lambdas cannot capture one
    failRowsWhere("octet_length(NEW.ciphertext) > 100000");
    const QString large =
        copyAndDebounce(*a, secret(QStringLiteral("too large for the service ")) + QString(200'000, u'L'));
    // Its retries, 2 s after this push and then 4, 8 and 16 s after each other, each come
    // while a later copy waits for its debounce: they must not take that copy along.
    letTimePass(1800ms, *a, *b);

    const QStringList later = copyEveryTwoSeconds(40s, *a, *b, QStringLiteral("copied after the failed clip"));
    EXPECT_EQ(onService(later), later.size());
    EXPECT_EQ(onService({large}), 0);
    const QString last = QStringLiteral("copied after the failed clip %1").arg(later.size() - 1);
    EXPECT_TRUE(waitUntil([&] { return b->live(last).has_value(); })) << "on the other device";
    b->settle();

    // The service stores it again: it goes with its next retry.
    stopFailingRows();
    letTimePass(70s, *a, *b);
    EXPECT_EQ(onService({large}), 1);
    EXPECT_TRUE(a->items().dirtyItems(100).isEmpty());
}

// issue 33: with every write failing, the whole backlog went with every copy (239 MiB in a
// minute for 200 clips of 20 kB); the backoff allows it a few times a minute.
TEST_F(PgSyncPushFailureTest, ABacklogTheServiceFailsGoesNoMoreOftenThanTheBackoffAllows)
{
    auto [a, b] = pair();
    failRowsWhere("true");
    Pushes pushes;
    countPushes(*a, pushes);
    QStringList backlog;
    for (int i = 0; i < 50; ++i)
        backlog << a->copy(secret(QStringLiteral("backlog %1 ").arg(i)) + QString(20'000, u'b')).id;
    const QStringList later = copyEveryTwoSeconds(60s, *a, *b, QStringLiteral("copied behind the backlog"));

    const qint64 backlogBytes = backlog.size() * 2 * 20'000; // sealed, then written as hex
    const int allowed = 1 + retriesWithin(60s);
    for (const QString &id : std::as_const(backlog))
        EXPECT_LE(pushes.sends.value(id), allowed) << "sends of a backlog clip in a minute";
    EXPECT_LE(pushes.bytes, (allowed + 1) * backlogBytes) << "bytes in " << pushes.count << " pushes";
    EXPECT_EQ(onService(backlog + later), 0);

    stopFailingRows();
    a->network().onSend = nullptr;
    letTimePass(2min, *a, *b);
    EXPECT_EQ(onService(backlog + later), backlog.size() + later.size());
}

// issue 33: without realtime, rows whose push got a gateway's page or timed out after the
// service had stored them went again with every cycle, each push carrying every copy so far
// (31 pushes carrying 495 rows for 30 copies in a minute).
TEST_F(PgSyncPushFailureTest, RowsOfPushesWithoutAnswerGoOnceMoreThenWaitAlsoWithoutRealtime)
{
    struct Answer {
        const char *name;
        std::function<void(Response &)> rewrite;
    };
    const Answer answers[] = {
        {"a gateway's 502 page",
         [](Response &r) {
             r.status = 502;
             r.body = "<html><body><h1>502 Bad Gateway</h1></body></html>";
         }},
        {"a time-out after the commit",
         [](Response &) {
             throw NetworkSession::TransportError(NetworkSession::TransportError::Kind::TimedOut,
                                                  NetworkSession::timedOutText());
         }},
    };
    SyncDevice *a, *b;
    std::tie(a, b) = pair(); // not a structured binding: clang 14 lambdas cannot capture one
    service::RealtimeBehaviour refused;
    refused.refuseUpgrade = true;
    backend->setRealtimeBehaviour(refused);
    backend->dropWebSockets();
    waitUntil([&] { return !a->account().isLive() && !b->account().isLive(); });
    for (const Answer &answer : answers) {
        SCOPED_TRACE(answer.name);
        Pushes pushes;
        countPushes(*a, pushes);
        a->network().onAnswer = [&answer](const Request &request, Response &response) {
            if (clipPush(request))
                answer.rewrite(response);
        };
        const QStringList copies = copyEveryTwoSeconds(60s, *a, *b, QLatin1String(answer.name));

        EXPECT_EQ(onService(copies), copies.size()) << "stored, just not answered";
        EXPECT_LE(pushes.mostSends(), 2 + retriesWithin(60s)) << "sends of one clip in a minute";
        EXPECT_LE(pushes.rows(), 4 * copies.size()) << "rows in " << pushes.count << " pushes";

        // Answered again: every clip ends confirmed.
        a->network().onAnswer = nullptr;
        letTimePass(2min, *a, *b);
        EXPECT_TRUE(a->items().dirtyItems(100).isEmpty());
        a->network().onSend = nullptr;
    }
}

} // namespace
