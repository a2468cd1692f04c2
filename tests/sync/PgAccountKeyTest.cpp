// Where the master key is kept and how it is proven, against the real local service.
#include "SyncServiceFixture.h"

#include "sync/AccountError.h"
#include "sync/ItemCrypto.h"

using namespace ferrow;
using namespace ferrow::test;

namespace {

using PgAccountKeyTest = SyncServiceFixture;

// issue 15: without a stored check, one damaged clip met first condemned the right key: a
// relaunch deleted the stored key, then the right passphrase was refused.
TEST_F(PgAccountKeyTest, ADamagedClipDoesNotCondemnTheRightKey)
{
    SyncDevice &a = device();
    for (int i = 0; i < 3; ++i)
        a.copy(secret(QStringLiteral("clip %1 to probe").arg(i)));
    const QString email = newEmail();
    const QString passphrase = secret(QStringLiteral("probe words"));
    a.signUpAndUnlock(email, passphrase);
    a.settle();
    ASSERT_EQ(serverCount("ciphertext IS NOT NULL"), 3);
    const QString check = ItemCrypto::keyCheck(*MasterKey::fromBytes(*a.storedKey()));

    // Every row gets a new version in scan order, so the first rows a probe meets are damaged
    // and only the last one opens.
    const auto loseCheckAndDamage = [&] {
        db().exec("UPDATE profiles SET key_check = NULL");
        const QByteArray intact = db().exec("SELECT id FROM items ORDER BY ctid DESC LIMIT 1").text(0, 0);
        db().exec("UPDATE items SET ciphertext = CASE WHEN id = $1 THEN ciphertext"
                  " ELSE set_byte(ciphertext, 30, get_byte(ciphertext, 30) # 1) END",
                  {intact});
        EXPECT_NE(db().exec("SELECT id FROM items ORDER BY ctid LIMIT 1").text(0, 0), intact);
    };

    loseCheckAndDamage();
    a.relaunch();
    awaitTask(a.account().restore());
    a.settle();
    EXPECT_EQ(a.account().stage(), AccountController::Stage::ready);
    EXPECT_EQ(a.account().errorMessage(), std::nullopt);
    EXPECT_TRUE(a.storedKey()) << "the right key stays stored";
    EXPECT_EQ(QString::fromUtf8(db().exec("SELECT key_check FROM profiles").text(0, 0)), check);

    loseCheckAndDamage();
    SyncDevice &b = device();
    b.signInAndUnlock(email, passphrase);
    EXPECT_EQ(b.account().stage(), AccountController::Stage::ready);
    EXPECT_EQ(b.storedKey(), a.storedKey());
}

// issue 23: with no stored check and the only clip damaged, a relaunch deleted the right key,
// and then the right passphrase was refused. The stored key stays, and the account gets its
// check back, so the passphrase unlocks other devices.
TEST_F(PgAccountKeyTest, DamagedClipsNeverCostTheStoredKey)
{
    SyncDevice &a = device();
    a.copy(secret(QStringLiteral("the only clip")));
    const QString email = newEmail();
    const QString passphrase = secret(QStringLiteral("one clip words"));
    a.signUpAndUnlock(email, passphrase);
    a.settle();
    const auto key = a.storedKey();
    ASSERT_TRUE(key);
    db().exec("UPDATE profiles SET key_check = NULL");
    db().exec("UPDATE items SET ciphertext = set_byte(ciphertext, 30, get_byte(ciphertext, 30) # 1)");

    a.relaunch();
    awaitTask(a.account().restore());
    a.settle();
    EXPECT_EQ(a.account().stage(), AccountController::Stage::ready);
    EXPECT_EQ(a.account().errorMessage(), AccountError::someClipsUnreadable());
    EXPECT_EQ(a.storedKey(), key);
    EXPECT_EQ(QString::fromUtf8(db().exec("SELECT key_check FROM profiles").text(0, 0)),
              ItemCrypto::keyCheck(*MasterKey::fromBytes(*key)));

    SyncDevice &b = device();
    b.signInAndUnlock(email, passphrase);
    EXPECT_EQ(b.account().stage(), AccountController::Stage::ready);
    EXPECT_EQ(b.storedKey(), key);
}

// issue 17: a keyring that cannot keep the session made "Create Account" report a failure after
// the account had been created. Every step that worked stays done, and the user hears what the
// next start will ask again.
TEST_F(PgAccountKeyTest, AKeyringThatCannotKeepItemsNeverFailsASignUpThatWorked)
{
    using Kind = SecretStore::Status::Kind;
    const SecretStore::Status refused{Kind::NoBackend, 0, QStringLiteral("No keyring is running")};
    struct Case {
        const char *name;
        std::function<void(InMemorySecretStore &)> keyring;
        std::optional<QString> afterSignUp;
        std::optional<QString> afterUnlock;
        bool keyStored;
    };
    const Case cases[] = {
        {"keyring without a lasting collection", [](InMemorySecretStore &s) { s.keepUntilLogout(true); },
         std::nullopt, AccountError::keyKeptUntilLogout(), true},
        {"keyring refusing every write", [&](InMemorySecretStore &s) { s.failWrites(refused); },
         AccountError::sessionNotKept(QStringLiteral("Keyring error: No keyring is running")),
         AccountError::keyNotKept(QStringLiteral("Keyring error: No keyring is running")), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SyncDevice &a = device();
        a.copy(secret(QStringLiteral("a clip to sync")));
        c.keyring(a.secrets());
        awaitTask(a.account().signUp(newEmail(), SyncDevice::password()));
        EXPECT_EQ(a.account().stage(), AccountController::Stage::needsPassphrase);
        EXPECT_EQ(a.account().errorMessage(), c.afterSignUp);
        EXPECT_FALSE(a.account().busy());

        awaitTask(a.account().usePassphrase(secret(QStringLiteral("keyring words")), true));
        a.settle();
        EXPECT_EQ(a.account().stage(), AccountController::Stage::ready);
        EXPECT_EQ(a.account().errorMessage(), c.afterUnlock);
        EXPECT_TRUE(a.account().recoveryKeyToShow());
        EXPECT_EQ(a.account().syncState(), SyncState::idle());
        EXPECT_EQ(bool(a.storedKey()), c.keyStored);
    }
    EXPECT_EQ(serverCount("true"), 2) << "both devices synced";
}

// issue 23: with a keyring refusing writes, a refresh inside the session check threw out of
// sync() and left the check marked as running: an account deleted elsewhere was never noticed.
TEST_F(PgAccountKeyTest, AKeyringRefusingARefreshStillLetsADeletionBeNoticed)
{
    using Request = NetworkSession::Request;
    using Response = NetworkSession::Response;
    SyncDevice &a = signedUpDevice(QStringLiteral("refusing keyring words"));
    a.secrets().failWrites({SecretStore::Status::Kind::NoBackend, 0, QStringLiteral("No keyring is running")});

    // A failed cycle, then a token the service refuses once: the check refreshes it.
    bool tokenRefused = false;
    a.network().onAnswer = [&](const Request &q, Response &r) {
        if (GatedNetwork::restRequest("GET", QStringLiteral("items"))(q))
            r = {503, R"({"message":"unavailable"})"};
        else if (q.url.path().endsWith(QStringLiteral("/auth/v1/user")) && !std::exchange(tokenRefused, true))
            r = {401, R"({"code":401,"msg":"Invalid token"})"};
    };
    EXPECT_NO_THROW(awaitTask(a.account().sync()));
    a.settle();
    a.network().onAnswer = nullptr;
    EXPECT_TRUE(tokenRefused);
    EXPECT_EQ(a.account().stage(), AccountController::Stage::ready);
    EXPECT_TRUE(a.auth().isSignedIn());

    db().exec("DELETE FROM auth_users");
    awaitTask(a.account().sync());
    a.settle();
    EXPECT_EQ(a.account().stage(), AccountController::Stage::signedOut);
    EXPECT_EQ(a.account().errorMessage(), AccountError::sessionGone());
}

} // namespace
