/*
 * Runs the client against a local service backed by a shared PostgreSQL cluster whose database
 * session uses a time zone east of UTC. Each Device owns its own secret store, authentication
 * client and REST client, all sending through the fixture's one NetworkSession, and signedUpDevice
 * creates accounts with a fixed password that later sign-ins reuse. The tests cover sign-up,
 * sign-in, refresh, password reset and account deletion; row writes, cursored reads and owner
 * isolation over REST; and delivery of a change to another device of the same account over
 * realtime. TearDown then checks that the service saw no request outside the subset it accepts.
 */
#include "backend/InMemorySecretStore.h"
#include "backend/KeyVault.h"
#include "backend/NetworkSession.h"
#include "backend/PostgresBytea.h"
#include "backend/PostgresDate.h"
#include "backend/RealtimeChannel.h"
#include "backend/SupabaseAuth.h"
#include "backend/SupabaseREST.h"

#include "LocalBackend.h"
#include "support/AwaitTask.h"
#include "support/PostgresCluster.h"

#include <QRandomGenerator>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

using namespace ferrow;
using namespace ferrow::test;
using namespace std::chrono_literals;

namespace {

// One device: its own secret store, authentication client and REST client.
struct Device {
    // The members are initialised in declaration order: the store exists before the KeyVault given
    // to auth takes it, and rest gets the address of an auth that is already constructed.
    Device(const SupabaseConfig &config, NetworkSession *network)
        : auth(config, network, KeyVault(QStringLiteral("com.kestova.ferrow.session"), QStringLiteral("supabase"), store))
        , rest(config, &auth, network)
    {
    }

    std::shared_ptr<InMemorySecretStore> store = std::make_shared<InMemorySecretStore>();
    SupabaseAuth auth;
    SupabaseREST rest;
};

// Each call returns a new random UUID without braces, so rows written by different tests on the
// shared cluster get distinct ids.
QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Builds an item row in the shape the tests write: the ciphertext goes through
// PostgresBytea::encode so that arbitrary bytes travel as JSON text, byte_size is the raw
// ciphertext length, and created_at and updated_at both take the given time.
SupabaseREST::Row itemRow(const QString &userID, const QString &id, const QByteArray &ciphertext, Timestamp updatedAt)
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("user_id"), userID},
        {QStringLiteral("content_type"), QStringLiteral("text")},
        {QStringLiteral("ciphertext"), PostgresBytea::encode(ciphertext)},
        {QStringLiteral("content_hash"), QString(64, u'a')},
        {QStringLiteral("byte_size"), ciphertext.size()},
        {QStringLiteral("pinned"), false},
        {QStringLiteral("folder_id"), QJsonValue::Null},
        {QStringLiteral("created_at"), PostgresDate::format(updatedAt)},
        {QStringLiteral("updated_at"), PostgresDate::format(updatedAt)},
        {QStringLiteral("deleted_at"), QJsonValue::Null},
    };
}

// The client against the stateful service on the private PostgreSQL cluster.
class PgClientIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        service::BackendOptions options;
        options.databaseConnection = PostgresCluster::sharedConnectionInfo();
        // A database session east of UTC: timestamps come back in UTC all the same, with a
        // "+00:00" that reads and cursors carry across.
        options.timeZone = QStringLiteral("Asia/Kolkata");
        // The service is created per test and started before the config, which takes its base URL
        // and anon key.
        backend = std::make_unique<service::LocalBackend>(options);
        backend->start();
        config.emplace(backend->baseUrl(), backend->anonKey());
    }

    void TearDown() override
    {
        // Without a cluster SetUp fails before there is a service; that failure is the report.
        if (backend) {
            EXPECT_TRUE(backend->violations().isEmpty()) << "the client sent a request outside the subset";
        }
    }

    // Sign-up stores the session in this device's own store; the password is the one the tests
    // pass to signIn later.
    std::unique_ptr<Device> signedUpDevice(const QString &email)
    {
        auto device = std::make_unique<Device>(*config, &network);
        awaitTask(device->auth.signUp(email, QStringLiteral("correct horse battery")));
        return device;
    }

    NetworkSession network;
    std::unique_ptr<service::LocalBackend> backend;
    std::optional<SupabaseConfig> config;
};

} // namespace

// Signing out and back in must give the same user id, and a wrong password must fail as a Server
// failure whose text omits the password given.
TEST_F(PgClientIntegrationTest, SignUpSignInRefreshAndDeleteTheAccount)
{
    auto device = signedUpDevice(QStringLiteral("ana@example.com"));
    const QString userID = *device->auth.userID();
    device->auth.signOut();
    const auto session = awaitTask(device->auth.signIn(QStringLiteral("ana@example.com"), QStringLiteral("correct horse battery")));
    EXPECT_EQ(session.userID, userID);

    try {
        awaitTask(device->auth.signIn(QStringLiteral("ana@example.com"), QStringLiteral("wrong")));
        ADD_FAILURE() << "a wrong password must fail";
    } catch (const BackendFailure &failure) {
        EXPECT_EQ(failure.kind(), BackendFailure::Kind::Server);
        EXPECT_FALSE(failure.description().contains(QStringLiteral("wrong")));
    }

    // Pretend the token is due: the refresh grant rotates the tokens and the new one works.
    device->auth.setClock([session] { return session.expiresAt; });
    // With the clock pinned at the session's expiry the token counts as due, so validToken
    // refreshes and returns a token different from the signed-in one.
    const QString fresh = awaitTask(device->auth.validToken());
    EXPECT_NE(fresh, session.accessToken);
    device->auth.setClock({});
    // The refreshed token must be accepted by a REST read; the rows returned are not checked.
    awaitTask(device->rest.get(QStringLiteral("items"), {{QStringLiteral("select"), QStringLiteral("id")}}));

    awaitTask(device->auth.sendPasswordReset(QStringLiteral("ana@example.com"),
                                             QUrl(QStringLiteral("https://ferrow.example/reset.html"))));
    // The service records the reset mail in its outbox together with the redirect address the
    // client passed.
    ASSERT_FALSE(backend->outbox().isEmpty());
    EXPECT_EQ(backend->outbox().last().redirectTo, QStringLiteral("https://ferrow.example/reset.html"));

    // The second call stands for the repeat after a lost answer: still success.
    awaitTask(device->auth.invokeFunction(QStringLiteral("delete-account"), {}));
    awaitTask(device->auth.invokeFunction(QStringLiteral("delete-account"), {}));
    // Once the account is deleted, its former credentials no longer sign in.
    EXPECT_THROW(awaitTask(device->auth.signIn(QStringLiteral("ana@example.com"), QStringLiteral("correct horse battery"))),
                 BackendFailure);
}

// One account writes, pages, filters and patches its rows, while a second account must neither see
// nor overwrite them.
TEST_F(PgClientIntegrationTest, RowsRoundTripThroughTheRestInterfaceAndStayWithTheirOwner)
{
    auto ana = signedUpDevice(QStringLiteral("ana@example.com"));
    auto ben = signedUpDevice(QStringLiteral("ben@example.com"));
    const QString anaID = *ana->auth.userID();
    const auto t0 = Timestamp::fromMSecsSinceEpoch(1'714'566'896'120);
    const QString first = newId();
    const QString second = newId();
    // The explicit length 12 covers the 11 bytes written plus the literal's terminating NUL, so
    // the value starts and ends with a zero byte.
    const QByteArray sealed("\x00\x01\xfe\xff sealed", 12);

    // The rows are one second apart, so ascending updated_at puts first before second.
    awaitTask(ana->rest.upsert(QStringLiteral("items"),
                               {itemRow(anaID, first, sealed, t0), itemRow(anaID, second, "b", t0 + 1s)}));
    // Ignoring duplicates keeps the stored row; upserting the same rows again changes nothing.
    awaitTask(ana->rest.insertIgnoringDuplicates(QStringLiteral("items"), {itemRow(anaID, first, "other", t0 + 5s)}));

    const SupabaseREST::Query page{{QStringLiteral("select"), QStringLiteral("*")},
                                   {QStringLiteral("order"), QStringLiteral("updated_at.asc")},
                                   {QStringLiteral("limit"), QStringLiteral("500")}};
    // Two rows, not three: the ignored duplicate left first's ciphertext as sealed.
    const auto rows = awaitTask(ana->rest.get(QStringLiteral("items"), page));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value(QStringLiteral("id")).toString(), first);
    EXPECT_EQ(PostgresBytea::decode(rows[0].value(QStringLiteral("ciphertext")).toString()), sealed);
    const QString cursor = rows[0].value(QStringLiteral("updated_at")).toString();
    // The session zone is Asia/Kolkata, yet the stored time comes back with a UTC offset.
    EXPECT_TRUE(cursor.endsWith(QStringLiteral("+00:00"))) << cursor.toStdString();
    // t0 carries 120 milliseconds, so this equality also checks that formatting and parsing keep
    // milliseconds.
    EXPECT_EQ(PostgresDate::parse(cursor), t0);

    // The service's own text as a strict cursor: the "+" of its offset must survive the query.
    auto newer = page;
    // "gt." makes the filter strict, so the row at exactly the cursor time is excluded and only
    // second remains.
    newer.insert(QStringLiteral("updated_at"), QStringLiteral("gt.") + cursor);
    const auto after = awaitTask(ana->rest.get(QStringLiteral("items"), newer));
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after[0].value(QStringLiteral("id")).toString(), second);

    // The patch filter matches second alone, and the pinned read must then return just that row.
    awaitTask(ana->rest.patch(QStringLiteral("items"), {{QStringLiteral("id"), QStringLiteral("eq.") + second}},
                              {{QStringLiteral("pinned"), true}}));
    const auto pinned = awaitTask(ana->rest.get(
        QStringLiteral("items"), {{QStringLiteral("select"), QStringLiteral("id,pinned")},
                                  {QStringLiteral("pinned"), QStringLiteral("eq.true")}}));
    ASSERT_EQ(pinned.size(), 1);
    EXPECT_EQ(pinned[0].value(QStringLiteral("id")).toString(), second);

    // Another account sees none of these rows and cannot overwrite them.
    EXPECT_TRUE(awaitTask(ben->rest.get(QStringLiteral("items"), page)).isEmpty());
    // Ben's upsert carries Ana's user_id and an existing id; it must be rejected, and Ana's
    // ciphertext must still read back as sealed.
    EXPECT_THROW(awaitTask(ben->rest.upsert(QStringLiteral("items"), {itemRow(anaID, first, "stolen", t0 + 9s)})),
                 BackendFailure);
    EXPECT_EQ(PostgresBytea::decode(awaitTask(ana->rest.get(QStringLiteral("items"), page))[0]
                                        .value(QStringLiteral("ciphertext"))
                                        .toString()),
              sealed);
}

// Phone and laptop are two devices of one account, with a stranger on another account subscribed
// at the same time.
TEST_F(PgClientIntegrationTest, RowWrittenOnOneDeviceReachesTheOtherOverRealtime)
{
    auto phone = signedUpDevice(QStringLiteral("ana@example.com"));
    Device laptop(*config, &network);
    awaitTask(laptop.auth.signIn(QStringLiteral("ana@example.com"), QStringLiteral("correct horse battery")));
    auto stranger = signedUpDevice(QStringLiteral("ben@example.com"));

    RealtimeChannel laptopChannel(*config, &laptop.auth, &network);
    RealtimeChannel strangerChannel(*config, &stranger->auth, &network);
    int laptopChanges = 0;
    int strangerChanges = 0;
    // Holds the stranger's change count at the first moment its channel reports itself not live.
    std::optional<int> strangerChangesWhenClosed;
    QObject::connect(&laptopChannel, &RealtimeChannel::changed, [&] { ++laptopChanges; });
    QObject::connect(&strangerChannel, &RealtimeChannel::changed, [&] { ++strangerChanges; });
    QObject::connect(&strangerChannel, &RealtimeChannel::statusChanged, [&](bool live) {
        if (!live && !strangerChangesWhenClosed)
            strangerChangesWhenClosed = strangerChanges;
    });
    awaitTask(laptopChannel.start());
    awaitTask(strangerChannel.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return laptopChannel.isConnected() && strangerChannel.isConnected(); }, 5000));
    // Each channel reports one change on start, before any row is written.
    ASSERT_TRUE(QTest::qWaitFor([&] { return laptopChanges == 1 && strangerChanges == 1; }, 5000)) << "catch-up sync";

    awaitTask(phone->rest.upsert(QStringLiteral("items"),
                                 {itemRow(*phone->auth.userID(), newId(), "x", Timestamp::now())}));
    // The phone's write reaches the laptop as its second change.
    ASSERT_TRUE(QTest::qWaitFor([&] { return laptopChanges == 2; }, 5000));
    // The service fans a change out to every socket at once; closing the sockets after it is the
    // later event, and a socket delivers in order, so a change sent to the stranger came first.
    backend->closeWebSockets(1001);
    ASSERT_TRUE(QTest::qWaitFor([&] { return strangerChangesWhenClosed.has_value(); }, 5000));
    // A count of 1 means the stranger heard only its own catch-up sync and never the phone's
    // change.
    EXPECT_EQ(*strangerChangesWhenClosed, 1) << "another account's socket hears nothing";
    // Both channels are stopped before they go out of scope.
    laptopChannel.stop();
    strangerChannel.stop();
}
