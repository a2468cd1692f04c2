// Account operations that a sign-in or sign-out overtakes, and a key check that outlives the
// service that started it, against the real local service with held requests.
#include "SyncServiceFixture.h"

#include "backend/SupabaseREST.h"
#include "sync/AccountError.h"
#include "sync/ItemCrypto.h"
#include "sync/ProfileService.h"

#include <atomic>
#include <cstring>
#include <new>

using namespace ferrow;
using namespace ferrow::test;

namespace {

class PgAccountSessionTest : public SyncServiceFixture {
protected:
    // Account b, made on a device of its own: the account a user moves to. Returns its address.
    QString accountB()
    {
        const QString email = newEmail();
        device().signUpAndUnlock(email, secret(QStringLiteral("words of account b")));
        return email;
    }

    // Starts an operation of device `d` while the requests `held` matches wait, signs `d` in to
    // the account `email` meanwhile, then lets the operation's answers in.
    static void overtakeBySignIn(SyncDevice &d, GatedNetwork::Match held,
                                 const std::function<QCoro::Task<>()> &operation, const QString &email)
    {
        d.network().close(std::move(held));
        auto running = operation();
        waitUntil([&] { return d.network().heldCount() == 1; });

        awaitTask(d.account().signIn(email, SyncDevice::password()));
        d.network().open();
        awaitTask(std::move(running));
        d.settle();
    }
};

GatedNetwork::Match profileRead(const QString &column)
{
    return [column](const NetworkSession::Request &r) {
        return r.method == "GET" && r.url.path().endsWith(QStringLiteral("/profiles"))
            && r.url.query().contains(column);
    };
}

// issue 15: restore's key check was answered for account A after the user had signed in as B,
// and A's key went to work under B's session, sealing A's clips into B's account.
TEST_F(PgAccountSessionTest, RestoreOvertakenBySignInToAnotherAccountInstallsNothing)
{
    const QString emailB = accountB();
    SyncDevice &a = signedUpDevice(QStringLiteral("words of account a"));
    a.copy(secret(QStringLiteral("a clip of account a, not yet sent")));
    a.relaunch();
    overtakeBySignIn(a, profileRead(QStringLiteral("key_check")), [&] { return a.account().restore(); }, emailB);

    EXPECT_EQ(a.account().stage(), AccountController::Stage::needsPassphrase);
    EXPECT_EQ(a.account().errorMessage(), std::nullopt);
    EXPECT_EQ(a.account().syncState(), SyncState::signedOut());
    const QByteArray ofB = "user_id = (SELECT id FROM auth_users WHERE email = '" + emailB.toUtf8() + "')";
    EXPECT_EQ(serverCount(ofB), 0) << "nothing of account a reaches account b";
}

// issue 15: the unlocks finished into whatever session held the device when their answers came.
TEST_F(PgAccountSessionTest, UnlocksOvertakenBySignOutStoreAndStartNothing)
{
    SyncDevice &other = device();
    const QString emailB = newEmail();
    const QString passphraseB = secret(QStringLiteral("words of account b"));
    other.signUpAndUnlock(emailB, passphraseB);

    struct Case {
        const char *name;
        QString heldColumn; // the profile read held while the user signs out
        bool signInAsB;     // and then signs in to another account
    };
    const Case cases[] = {
        // The key is derived from A's salt and then checked under B's session.
        {"sign-out and sign-in while the key is derived", QStringLiteral("kdf_salt"), true},
        // The check answers for A after the sign-out.
        {"sign-out while the key is checked", QStringLiteral("key_check"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SyncDevice &a = device();
        const QString emailA = newEmail();
        const QString passphraseA = secret(QStringLiteral("words of account a"));
        a.signUpAndUnlock(emailA, passphraseA);
        a.settle();
        awaitTask(a.account().signOut());
        awaitTask(a.account().signIn(emailA, SyncDevice::password()));
        a.network().close(profileRead(c.heldColumn));
        auto unlocking = a.account().usePassphrase(passphraseA, false);
        waitUntil([&] { return a.network().heldCount() == 1; });

        awaitTask(a.account().signOut());
        if (c.signInAsB)
            awaitTask(a.account().signIn(emailB, SyncDevice::password()));
        a.network().open();
        awaitTask(std::move(unlocking));
        a.settle();

        using Stage = AccountController::Stage;
        EXPECT_EQ(a.account().stage(), c.signInAsB ? Stage::needsPassphrase : Stage::signedOut);
        EXPECT_EQ(a.account().errorMessage(), std::nullopt) << "a dropped result is no failure of the new session";
        EXPECT_FALSE(a.storedKey());
        EXPECT_EQ(a.account().syncState(), SyncState::signedOut());
        if (c.signInAsB) {
            awaitTask(a.account().usePassphrase(passphraseB, false));
            EXPECT_EQ(a.account().stage(), AccountController::Stage::ready) << "account b unlocks as usual";
        }
    }
}

// issue 23: a deletion answered after the user had signed in to another account signed that
// other account out.
TEST_F(PgAccountSessionTest, ADeletionAnsweredAfterASignInToAnotherAccountLeavesThatOneSignedIn)
{
    const QString emailB = accountB();
    SyncDevice &a = signedUpDevice(QStringLiteral("words of account a"));
    const auto deletion = [](const NetworkSession::Request &r) {
        return r.url.path().endsWith(QStringLiteral("/delete-account"));
    };
    overtakeBySignIn(a, deletion, [&] { return a.account().deleteAccount(); }, emailB);

    EXPECT_EQ(serverCount("true", "auth_users"), 1) << "account a is deleted";
    EXPECT_EQ(a.account().stage(), AccountController::Stage::needsPassphrase);
    EXPECT_EQ(a.account().email(), emailB);
    EXPECT_EQ(a.account().errorMessage(), std::nullopt);
    EXPECT_TRUE(a.auth().isSignedIn());
}

// issue 23: with the device's clock two hours ahead of the service's, every token looked
// expired on arrival, and a refresh went before nearly every request.
TEST_F(PgAccountSessionTest, AClockAheadOfTheServicesRefreshesNoTokenEarly)
{
    SyncDevice &a = device();
    a.auth().setClock([] { return Timestamp::now() + std::chrono::hours(2); });
    a.signUpAndUnlock(newEmail(), secret(QStringLiteral("words ahead of time")));
    a.settle();
    for (int i = 0; i < 5; ++i) {
        a.copy(secret(QStringLiteral("clip %1 from the future").arg(i)));
        syncFully(a);
        EXPECT_EQ(a.account().syncState(), SyncState::idle());
    }
    const auto requests = backend->requests();
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                            [](const auto &r) { return r.rawQuery.contains("grant_type=refresh_token"); }),
              0);
}

// issue 15: quitting while a first unlock writes the key check resumed the check on the
// destroyed service. The service's memory is overwritten once it is gone, so a resumption
// that still reads it fails loudly.
TEST_F(PgAccountSessionTest, AKeyCheckOutlivesItsService)
{
    SyncDevice &a = device();
    awaitTask(a.account().signUp(newEmail(), SyncDevice::password()));
    const QString userID = *a.auth().userID();
    const SupabaseREST rest(*config, &a.auth(), &a.network());
    const auto key = MasterKey::fromBytes(QByteArray(MasterKey::length, '\x5a'));

    alignas(ProfileService) unsigned char storage[sizeof(ProfileService)];
    auto *service = new (storage) ProfileService(rest);
    awaitTask(service->ensureSalt(userID));
    a.network().close(GatedNetwork::restRequest("PATCH", QStringLiteral("profiles")));
    auto verifying = service->verify(*key, userID);
    waitUntil([&] { return a.network().heldCount() == 1; });

    service->~ProfileService();
    std::memset(storage, 0xa5, sizeof storage);
    a.network().open();
    EXPECT_EQ(awaitTask(std::move(verifying)), ProfileService::Verdict::accepted);
    EXPECT_EQ(QString::fromUtf8(db().exec("SELECT key_check FROM profiles").text(0, 0)), ItemCrypto::keyCheck(*key));
}

// issue 23: a captive portal's or a proxy's page, judged by its status alone, signed the device
// out and deleted its key; only the service's own answers may.
TEST_F(PgAccountSessionTest, APageInTheServicesPlaceNeverSignsOut)
{
    using Request = NetworkSession::Request;
    using Response = NetworkSession::Response;
    SyncDevice &a = signedUpDevice(QStringLiteral("portal words"));
    const auto key = a.storedKey();
    ASSERT_TRUE(key);

    const auto isUser = [](const Request &r) { return r.url.path().endsWith(QStringLiteral("/auth/v1/user")); };
    const auto isToken = [](const Request &r) { return r.url.path().endsWith(QStringLiteral("/auth/v1/token")); };
    const QByteArray page = "<html><body>Sign in to the guest network</body></html>";
    const QByteArray tokenRefused = R"({"code":401,"msg":"Invalid token"})";
    int userAsks = 0;
    struct Case {
        const char *name;
        std::function<void(const Request &, Response &)> answer;
    };
    const Case cases[] = {
        {"a 403 page for every request", [&](const Request &, Response &r) { r = {403, page}; }},
        {"a 401 page for the user after a refresh",
         [&](const Request &q, Response &r) {
             if (isUser(q))
                 r = ++userAsks == 1 ? Response{401, tokenRefused} : Response{401, page};
             else if (!isToken(q))
                 r = {401, page};
         }},
        {"a 400 that is not JSON for the refresh",
         [&](const Request &q, Response &r) {
             if (isUser(q))
                 r = {401, tokenRefused};
             else
                 r = isToken(q) ? Response{400, "Bad Request"} : Response{401, page};
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        userAsks = 0;
        a.network().onAnswer = c.answer;
        awaitTask(a.account().sync());
        a.settle();
        a.network().onAnswer = nullptr;
        EXPECT_EQ(a.account().syncState().kind(), SyncState::Kind::failed);
        EXPECT_EQ(a.account().stage(), AccountController::Stage::ready);
        EXPECT_EQ(a.account().errorMessage(), std::nullopt);
        EXPECT_TRUE(a.auth().isSignedIn());
        EXPECT_EQ(a.storedKey(), key);
    }

    // The service's own answers for an account deleted elsewhere still sign the device out.
    db().exec("DELETE FROM auth_users");
    awaitTask(a.account().sync());
    a.settle();
    EXPECT_EQ(a.account().stage(), AccountController::Stage::signedOut);
    EXPECT_EQ(a.account().errorMessage(), AccountError::sessionGone());
    EXPECT_FALSE(a.storedKey());
}

// Time 30 s before the token that sign-up issued expires: the next request refreshes it.
Timestamp tokenDue()
{
    return Timestamp::now() + std::chrono::seconds(3600 - 30);
}

bool isRefresh(const NetworkSession::Request &r)
{
    return r.url.path().endsWith(QStringLiteral("/auth/v1/token")) && r.url.query().contains(QStringLiteral("refresh_token"));
}

// issue 29: the service spent a refresh token as it answered; when the answer never reached
// the device, the device's repeat was refused ("Already Used"), and the session check signed
// it out and deleted its key.
TEST_F(PgAccountSessionTest, ARefreshWhoseAnswerIsLostLeavesTheDeviceSignedInWithItsKey)
{
    using TransportError = NetworkSession::TransportError;
    struct Case {
        const char *name;
        TransportError::Kind lostTo;
        int answersLost; // 2: the client's own repeat is lost too; the session check's refresh gets it
    };
    const Case cases[] = {
        {"lost to a time-out", TransportError::Kind::TimedOut, 1},
        {"lost to a dropped connection", TransportError::Kind::ConnectionLost, 1},
        {"lost to a time-out, and the repeat's too", TransportError::Kind::TimedOut, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SyncDevice &a = signedUpDevice(QStringLiteral("words of a lost answer"));
        const auto key = a.storedKey();
        ASSERT_TRUE(key);
        a.auth().setClock(tokenDue);
        int lost = 0;
        a.network().onAnswer = [&](const NetworkSession::Request &request, NetworkSession::Response &) {
            if (isRefresh(request) && lost < c.answersLost) {
                ++lost;
                throw TransportError(c.lostTo, QStringLiteral("The answer was lost."));
            }
        };
        awaitTask(a.account().sync());
        a.settle();
        a.network().onAnswer = nullptr;
        EXPECT_EQ(lost, c.answersLost);
        EXPECT_EQ(a.account().stage(), AccountController::Stage::ready);
        EXPECT_EQ(a.account().errorMessage(), std::nullopt);
        EXPECT_EQ(a.storedKey(), key);

        syncFully(a);
        EXPECT_EQ(a.account().syncState(), SyncState::idle()) << "on the session the service answered";
    }
}

// issue 29: a refreshed session the keyring refused to store lived only in memory, so the next
// launch came back with the spent refresh token and was signed out.
TEST_F(PgAccountSessionTest, ARefreshedSessionTheKeyringRefusedIsStoredAgainAndSurvivesARelaunch)
{
    struct Case {
        const char *name;
        bool syncsBeforeQuitting;
    };
    const Case cases[] = {{"stored with the next cycle", true}, {"stored before quitting", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SyncDevice &a = signedUpDevice(QStringLiteral("words of a locked keyring"));
        const auto key = a.storedKey();
        ASSERT_TRUE(key);
        const auto storedSession = [&] {
            return a.secrets().item(QStringLiteral("com.kestova.ferrow.session"), QStringLiteral("supabase"));
        };
        const auto signedUp = storedSession();
        a.auth().setClock(tokenDue);
        a.secrets().failWrites({SecretStore::Status::Kind::Locked, 0, QStringLiteral("The keyring is locked")});
        syncFully(a);
        EXPECT_EQ(a.account().stage(), AccountController::Stage::ready);
        EXPECT_EQ(storedSession(), signedUp) << "refused";
        a.secrets().failWrites(SecretStore::Status::ok());
        if (c.syncsBeforeQuitting) {
            syncFully(a);
            EXPECT_EQ(a.account().syncState(), SyncState::idle());
            EXPECT_NE(storedSession(), signedUp);
        }

        // Relaunched long after, when the spent token would no longer be answered.
        db().exec("UPDATE auth_refresh_tokens SET rotated_at = rotated_at - interval '1 hour' WHERE rotated_at IS NOT NULL");
        a.relaunch();
        a.auth().setClock(tokenDue);
        awaitTask(a.account().restore());
        a.settle();
        EXPECT_EQ(a.account().stage(), AccountController::Stage::ready);
        EXPECT_EQ(a.account().errorMessage(), std::nullopt);
        EXPECT_EQ(a.account().syncState(), SyncState::idle());
        EXPECT_EQ(a.storedKey(), key);
    }
}

// The service's clock stands still unless the test moves it, so a test can let seconds of the
// service's time go by without waiting for them.
class PgAccountLateRefreshTest : public PgAccountSessionTest {
protected:
    void configure(service::BackendOptions &options) override
    {
        options.clock = [elapsed = m_serviceTime, start = QDateTime::currentDateTimeUtc()] {
            return start.addMSecs(elapsed->load());
        };
    }

    // Whether a statement of the service waits on a lock this test's connection holds.
    bool serviceWaitsOnUs()
    {
        return db().exec("SELECT count(*) FROM pg_stat_activity WHERE pg_backend_pid() = ANY(pg_blocking_pids(pid))")
                   .text(0, 0)
            != "0";
    }

    // Milliseconds of the service's time since the fixture began.
    std::shared_ptr<std::atomic<qint64>> m_serviceTime = std::make_shared<std::atomic<qint64>>(0);
};

// issue 33: the service answered a repeat of a refresh for 10 s from the start of the grant, but
// the device repeated only after its 60 s time-out. A loss the network reported late, or a grant
// slower than the time-out, ended in "Already Used", a sign-out and the key deleted.
//
// The network is played in virtual time: the service serves a refresh when it is sent, or once it
// is done with the one before; an answer that takes longer than the time-out the request carries
// never arrives, and the device learns so at that time-out.
TEST_F(PgAccountLateRefreshTest, ARefreshAnswerLostHoweverLateOrGrantedSlowlyLeavesTheDeviceSignedInWithItsKey)
{
    using namespace std::chrono_literals;
    using std::chrono::milliseconds;
    using TransportError = NetworkSession::TransportError;
    const milliseconds window = m_options.refreshRepeatWindow;
    struct Case {
        const char *name;
        // The first refresh's answer is lost, and the network says so this long after it was sent.
        std::optional<milliseconds> lossReported;
        // Or the first grant takes this long, given the time-out its request carries.
        std::function<milliseconds(milliseconds timeout)> grantTakes;
    };
    const Case cases[] = {
        {"the answer lost and its connection reset 11 s later", 11s, {}},
        {"the answer lost and its connection reset 30 s later", 30s, {}},
        {"a grant 1 s slower than the time-out", std::nullopt, [](milliseconds timeout) { return timeout + 1s; }},
        {"a grant 3 s longer than the window and the time-out", std::nullopt,
         [window](milliseconds timeout) { return std::max(timeout, window) + 3s; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SyncDevice &a = signedUpDevice(QStringLiteral("words of a late answer"));
        const auto key = a.storedKey();
        ASSERT_TRUE(key);
        a.auth().setClock(tokenDue);

        qint64 deviceTime = m_serviceTime->load();
        qint64 sentAt = 0;
        milliseconds timeout{0};
        int refreshes = 0;
        a.network().onSend = [&](const NetworkSession::Request &request) {
            if (!isRefresh(request))
                return;
            ++refreshes;
            sentAt = deviceTime;
            timeout = request.timeout;
            *m_serviceTime = std::max(m_serviceTime->load(), deviceTime);
        };
        a.network().onAnswer = [&](const NetworkSession::Request &request, NetworkSession::Response &) {
            if (!isRefresh(request))
                return;
            const qint64 answeredAt = m_serviceTime->load();
            if (refreshes == 1 && c.lossReported) {
                const bool timedOut = timeout <= *c.lossReported;
                deviceTime = sentAt + std::min(timeout, *c.lossReported).count();
                throw TransportError(timedOut ? TransportError::Kind::TimedOut : TransportError::Kind::ConnectionLost,
                                     QStringLiteral("The answer was lost."));
            }
            if (answeredAt - sentAt > timeout.count()) {
                deviceTime = sentAt + timeout.count();
                throw TransportError(TransportError::Kind::TimedOut, NetworkSession::timedOutText());
            }
            deviceTime = answeredAt;
        };

        if (c.grantTakes) {
            // The first grant waits on a row lock held here while the service's time goes by.
            db().execScript("BEGIN");
            db().exec("SELECT 1 FROM auth_refresh_tokens WHERE user_id = $1 AND NOT used FOR UPDATE",
                      {a.auth().userID()->toUtf8()});
            auto syncing = a.account().sync();
            waitUntil([&] { return serviceWaitsOnUs(); });
            *m_serviceTime += c.grantTakes(timeout).count();
            db().execScript("COMMIT");
            awaitTask(std::move(syncing));
        } else {
            awaitTask(a.account().sync());
        }
        a.settle();
        a.network().onSend = nullptr;
        a.network().onAnswer = nullptr;
        EXPECT_EQ(a.account().stage(), AccountController::Stage::ready);
        EXPECT_EQ(a.account().errorMessage(), std::nullopt);
        EXPECT_EQ(a.storedKey(), key);

        syncFully(a);
        EXPECT_EQ(a.account().syncState(), SyncState::idle()) << "on the session the service answered";
    }
}

} // namespace
