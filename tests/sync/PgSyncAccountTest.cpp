// Accounts and keys across devices, against the real local service.
#include "SyncServiceFixture.h"

#include "backend/PostgresBytea.h"
#include "store/SyncStateRepository.h"
#include "sync/AccountError.h"
#include "sync/ItemCrypto.h"

using namespace ferrow;
using namespace ferrow::test;
using namespace std::chrono_literals;

namespace {

using PgSyncAccountTest = SyncServiceFixture;

const QString wrongPassphraseText = AccountError::wrongPassphrase().description();

// Builds content on one device before any account exists, signs up, then signs in a second device
// with the same passphrase. It expects the second device to get the same key, the three text
// items, the pin, the folder placement and the rich-text type, while the image never reaches the
// server.
TEST_F(PgSyncAccountTest, NewAccountThenSecondDeviceGetsTextsPinsAndPinboards)
{
    SyncDevice &a = device();
    a.copy(secret(QStringLiteral("first note on ann's laptop")));
    const ClipboardItem pinned = a.copy(secret(QStringLiteral("pinned address 12 Elm Row")));
    const Folder board = a.folders().create(secret(QStringLiteral("Work board")));
    // Pinning and moving happen before sign-up, so they must travel with the first sync for device
    // b to see them below.
    a.items().setPinned(true, pinned.id);
    a.items().move(pinned.id, board.id);
    a.copy(secret(QStringLiteral("{\\rtf1 rich}")), std::nullopt, ContentType::RichText);
    // The image copy exists only to be left out: the server checks below expect no image or
    // fileList rows, and Q_UNUSED keeps the variable from drawing a warning.
    ClipboardItem image = a.copy(QStringLiteral("ignored"), std::nullopt, ContentType::Image);
    const QString email = newEmail();
    const QString passphrase = secret(QStringLiteral("tangerine lantern 42"));

    a.signUpAndUnlock(email, passphrase);
    EXPECT_EQ(a.account().stage(), AccountController::Stage::ready);
    // Only the device that creates the account gets a recovery key to show; device b expects none.
    ASSERT_TRUE(a.account().recoveryKeyToShow());
    const QString recoveryKey = secret(*a.account().recoveryKeyToShow());
    // The recovery key is expected to be 64 characters long, and the second test edits and
    // reformats such a key.
    EXPECT_EQ(recoveryKey.size(), 64);
    EXPECT_EQ(a.account().syncState(), SyncState::idle());
    EXPECT_TRUE(a.account().lastSyncedAt());
    EXPECT_TRUE(a.storedKey());

    // length() on the salt column is read back as text, so the expected 16 bytes arrives as the
    // string "16"; the key check must equal ItemCrypto::keyCheck of the key device a stored.
    const auto profile = db().exec("SELECT length(kdf_salt), key_check FROM profiles");
    EXPECT_EQ(profile.text(0, 0), "16");
    EXPECT_EQ(QString::fromUtf8(profile.text(0, 1)),
              ItemCrypto::keyCheck(*MasterKey::fromBytes(*a.storedKey())));
    EXPECT_EQ(serverCount("content_type IN ('image', 'fileList')"), 0);
    // Three rows in all: the two plain texts and the rich text, with the image excluded.
    EXPECT_EQ(serverCount("true"), 3);
    EXPECT_EQ(serverCount("true", "folders"), 1);

    SyncDevice &b = device();
    b.signInAndUnlock(email, passphrase);
    EXPECT_EQ(b.account().recoveryKeyToShow(), std::nullopt);
    EXPECT_EQ(b.storedKey(), a.storedKey());
    EXPECT_EQ(b.account().email(), email);
    QStringList texts{QStringLiteral("first note on ann's laptop"), QStringLiteral("pinned address 12 Elm Row"),
                      QStringLiteral("{\\rtf1 rich}")};
    // liveTexts is compared with a sorted list, so the expected texts are sorted first and copy
    // order does not matter.
    texts.sort();
    EXPECT_EQ(b.liveTexts(), texts);
    const auto pinnedOnB = b.live(QStringLiteral("pinned address 12 Elm Row"));
    ASSERT_TRUE(pinnedOnB);
    EXPECT_TRUE(pinnedOnB->pinned);
    EXPECT_EQ(pinnedOnB->folderID, board.id);
    EXPECT_EQ(b.folderNames(), QStringList{QStringLiteral("Work board")});
    const auto rich = b.live(QStringLiteral("{\\rtf1 rich}"));
    ASSERT_TRUE(rich);
    EXPECT_EQ(rich->contentType, ContentType::RichText);
    // Rich text is expected to arrive as text with no blob path.
    EXPECT_EQ(rich->blobPath, std::nullopt);
    Q_UNUSED(image);
}

} // namespace

namespace {

// Rewrites a recovery key the way a user might type it: lowercased, hyphens as spaces, and a
// leading newline and space. For example "AB-CD" becomes "\n ab cd". The test expects
// useRecoveryKey to accept this form.
QString loosened(QString recoveryKey)
{
    return recoveryKey.toLower().replace(QLatin1Char('-'), QLatin1Char(' ')).prepend(QStringLiteral("\n "));
}

// Checks that a wrong passphrase leaves device b locked with no stored key, that a recovery key
// which fails to decode is refused without any network request, and that a loosely formatted but
// correct recovery key unlocks with the same key as device a.
TEST_F(PgSyncAccountTest, WrongPassphraseStoresNothingAndALooselyTypedRecoveryKeyUnlocks)
{
    SyncDevice &a = device();
    const QString email = newEmail();
    a.signUpAndUnlock(email, secret(QStringLiteral("first device words")));
    const QString recoveryKey = secret(*a.account().recoveryKeyToShow());

    SyncDevice &b = device();
    awaitTask(b.account().signIn(email, SyncDevice::password()));
    // This passphrase differs from the real one only in the case of its first letter, and is
    // expected to be refused.
    awaitTask(b.account().usePassphrase(secret(QStringLiteral("First device words")), false));
    EXPECT_EQ(b.account().errorMessage(), wrongPassphraseText);
    EXPECT_EQ(b.account().stage(), AccountController::Stage::needsPassphrase);
    EXPECT_FALSE(b.account().busy());
    EXPECT_FALSE(b.storedKey());

    // Clearing the record makes the later check see only requests made for the damaged recovery
    // key.
    b.network().clearSent();
    // Swaps the character at index 10 for 'U'; the test expects the error message to name that
    // character.
    awaitTask(b.account().useRecoveryKey(recoveryKey.left(10) + QStringLiteral("U") + recoveryKey.mid(11)));
    EXPECT_TRUE(b.account().errorMessage() && b.account().errorMessage()->contains(QLatin1Char('U')));
    EXPECT_TRUE(b.network().sent().isEmpty()) << "a key that does not decode asks the server nothing";

    awaitTask(b.account().useRecoveryKey(loosened(recoveryKey)));
    EXPECT_EQ(b.account().errorMessage(), std::nullopt);
    EXPECT_EQ(b.account().stage(), AccountController::Stage::ready);
    EXPECT_EQ(b.account().recoveryKeyToShow(), std::nullopt);
    EXPECT_EQ(b.storedKey(), a.storedKey());
}

// Two devices set different first passphrases at once: the check stored first is the
// account's, and the later key is refused instead of replacing it.
TEST_F(PgSyncAccountTest, TwoFirstPassphrasesRacingLeaveOneAccountKey)
{
    SyncDevice &a = device();
    SyncDevice &b = device();
    const QString email = newEmail();
    awaitTask(a.account().signUp(email, SyncDevice::password()));
    awaitTask(b.account().signIn(email, SyncDevice::password()));
    // close holds device a's PATCH to profiles, and waitUntil blocks until that write is parked,
    // so a cannot store its check before b does.
    a.network().close(GatedNetwork::restRequest("PATCH", QStringLiteral("profiles")));
    auto slower = a.account().usePassphrase(secret(QStringLiteral("words typed on A")), true);
    waitUntil([&] { return a.network().heldCount() == 1; });

    // Device b finishes its whole unlock while a's write is held, so b's check reaches the server
    // first.
    awaitTask(b.account().usePassphrase(secret(QStringLiteral("words typed on B")), true));
    EXPECT_EQ(b.account().stage(), AccountController::Stage::ready);
    // Opening the gate releases a's held write. The expectations below require a to be refused,
    // keep no key, and leave b's check on the server.
    a.network().open();
    awaitTask(std::move(slower));

    EXPECT_EQ(a.account().errorMessage(), wrongPassphraseText);
    EXPECT_EQ(a.account().stage(), AccountController::Stage::needsPassphrase);
    EXPECT_FALSE(a.storedKey());
    EXPECT_EQ(QString::fromUtf8(db().exec("SELECT key_check FROM profiles").text(0, 0)),
              ItemCrypto::keyCheck(*MasterKey::fromBytes(*b.storedKey())));
}

TEST_F(PgSyncAccountTest, AFailedKeyCheckReadIsAnErrorNeverAnEmptyProfile)
{
    SyncDevice &a = device();
    awaitTask(a.account().signUp(newEmail(), SyncDevice::password()));
    // Fails only the GET on profiles whose query asks for key_check, so the key-check read fails
    // while every other request goes through.
    a.network().failNext([](const NetworkSession::Request &r) {
        return r.method == "GET" && r.url.path().endsWith(QStringLiteral("/profiles"))
            && r.url.query().contains(QStringLiteral("key_check"));
    });
    awaitTask(a.account().usePassphrase(secret(QStringLiteral("typed on a flaky network")), true));
    ASSERT_TRUE(a.account().errorMessage());
    EXPECT_TRUE(a.account().errorMessage()->startsWith(QStringLiteral("Could not reach the server: ")));
    EXPECT_EQ(a.account().stage(), AccountController::Stage::needsPassphrase);
    EXPECT_FALSE(a.storedKey());
    // Had the failed read been taken as a profile with no check, a's key would have been written
    // as the check; a count of zero shows nothing was written.
    EXPECT_EQ(serverCount("key_check IS NOT NULL AND key_check <> ''", "profiles"), 0);
}

TEST_F(PgSyncAccountTest, RelaunchRestoresFromTheStoredSessionAndKey)
{
    SyncDevice &a = device();
    const QString email = newEmail();
    a.signUpAndUnlock(email, secret(QStringLiteral("relaunch words")));
    a.settle();
    // The full key is copied here because some cases truncate or replace the stored key.
    const QByteArray key = *a.storedKey();

    // Each case runs before() after relaunch and before restore to set up its condition, then
    // lists the expected stage, error message and sync state kind.
    struct Case {
        const char *name;
        std::function<void()> before;
        AccountController::Stage stage;
        std::optional<QString> error;
        SyncState::Kind syncKind;
    };
    const Case cases[] = {
        {"key stored", [] {}, AccountController::Stage::ready, std::nullopt, SyncState::Kind::idle},
        {"offline", [&] { a.network().setOffline(true); }, AccountController::Stage::ready, std::nullopt,
         SyncState::Kind::failed},
        {"stored key of 16 bytes",
         [&] { a.secrets().write(QStringLiteral("com.kestova.ferrow"), QStringLiteral("masterKey"), key.left(16)); },
         AccountController::Stage::needsPassphrase, std::nullopt, SyncState::Kind::signedOut},
        // The session lives in the same store, so a locked keyring reads as signed out.
        {"secret store locked",
         [&] { a.secrets().failReads({SecretStore::Status::Kind::Locked, 0, QStringLiteral("locked")}); },
         AccountController::Stage::signedOut, std::nullopt, SyncState::Kind::signedOut},
        {"check replaced on the server",
         [&] { db().exec("UPDATE profiles SET key_check = $1", {QByteArray(64, 'a')}); },
         AccountController::Stage::needsPassphrase, wrongPassphraseText, SyncState::Kind::signedOut},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case first rewrites the full key, so a key truncated or removed by an earlier case
        // does not carry over.
        a.secrets().write(QStringLiteral("com.kestova.ferrow"), QStringLiteral("masterKey"), key);
        a.relaunch();
        c.before();
        awaitTask(a.account().restore());
        a.settle();
        // The locked-store failure is cleared after restore and before storedKey is read, so it
        // touches neither that read nor the next case.
        a.secrets().failReads(SecretStore::Status::ok());
        EXPECT_EQ(a.account().stage(), c.stage);
        EXPECT_EQ(a.account().errorMessage(), c.error);
        EXPECT_EQ(a.account().syncState().kind(), c.syncKind);
        // issue 22: a restored session showed no address on the Account tab.
        EXPECT_EQ(a.account().email(), c.stage == AccountController::Stage::signedOut ? std::nullopt
                                                                                      : std::optional(email));
        if (c.syncKind == SyncState::Kind::failed) {
            EXPECT_TRUE(a.account().syncState().message().startsWith(QStringLiteral("Could not reach the server: ")));
        }
        // Only the case with an error, the check replaced on the server, expects the stored key to
        // be removed.
        if (c.error) {
            EXPECT_FALSE(a.storedKey()) << "a key the account refuses is removed";
        }
    }
}

TEST_F(PgSyncAccountTest, AccountDeletionSignsOutKeepsLocalDataAndTheOtherDeviceSignsOutToo)
{
    SyncDevice &a = device();
    SyncDevice &b = device();
    const QString email = newEmail();
    const QString passphrase = secret(QStringLiteral("deletion words"));
    a.copy(secret(QStringLiteral("kept on this device")));
    a.signUpAndUnlock(email, passphrase);
    b.signInAndUnlock(email, passphrase);

    // Server functions are sent once more after a lost connection: both attempts fail.
    a.network().failNext([](const NetworkSession::Request &r) { return r.url.path().contains(QStringLiteral("functions")); }, 2);
    // With two failures queued, the first attempt and its resend both fail, so the deletion fails
    // and a stays signed in.
    awaitTask(a.account().deleteAccount());
    EXPECT_TRUE(a.account().errorMessage());
    EXPECT_EQ(a.account().stage(), AccountController::Stage::ready) << "a failed deletion keeps the user signed in";

    // No failures remain, so this attempt is expected to succeed.
    awaitTask(a.account().deleteAccount());
    EXPECT_EQ(a.account().errorMessage(), std::nullopt);
    EXPECT_EQ(a.account().stage(), AccountController::Stage::signedOut);
    EXPECT_EQ(serverCount("true"), 0);
    EXPECT_EQ(serverCount("true", "profiles"), 0);
    // After deletion the local clip stays and is still counted as dirty, and the pull cursor is
    // cleared.
    EXPECT_TRUE(a.live(QStringLiteral("kept on this device")));
    EXPECT_EQ(a.items().dirtyItems(10).size(), 1);
    EXPECT_EQ(a.database().syncState().lastPulledCursor(), std::nullopt);

    // The other device is told the account is gone and signs out, keeping its history.
    awaitTask(b.account().sync());
    // Signing out can finish after sync() returns, so the test polls the stage instead of checking
    // it once.
    waitUntil([&] { return b.account().stage() == AccountController::Stage::signedOut; });
    b.settle();
    EXPECT_EQ(b.account().syncState(), SyncState::signedOut());
    EXPECT_EQ(b.account().errorMessage(), AccountError::sessionGone());
    EXPECT_FALSE(b.storedKey());
    EXPECT_TRUE(b.live(QStringLiteral("kept on this device")));
}

TEST_F(PgSyncAccountTest, TokenNearExpiryIsRefreshedOnceAndARejectedRefreshSignsOut)
{
    SyncDevice &a = signedUpDevice(QStringLiteral("token words"));
    // Counts the requests the backend saw to the token endpoint whose raw query contains
    // refresh_token.
    const auto refreshes = [&] {
        const auto requests = backend->requests();
        return std::count_if(requests.begin(), requests.end(), [](const auto &r) {
            return r.path == "/auth/v1/token" && r.rawQuery.contains("refresh_token");
        });
    };
    // Time jumps to 30 s before the token expires; the refresh brings the clock back in line
    // with the service's, whose new token expires an hour from real time.
    qint64 skew = 3600'000 - 30'000;
    bool refreshFixesClock = true;
    a.auth().setClock([&] { return Timestamp::now() + std::chrono::milliseconds(skew); });
    // The first request to a path ending in /token resets the skew to zero. The new token then
    // looks far from expiry, which holds the count to one refresh.
    a.network().onSend = [&](const NetworkSession::Request &r) {
        if (refreshFixesClock && r.url.path().endsWith(QStringLiteral("/token")))
            skew = 0;
    };
    awaitTask(a.account().sync());
    a.settle();
    EXPECT_EQ(refreshes(), 1);
    EXPECT_EQ(a.account().syncState(), SyncState::idle());

    // The service refuses the refresh token: the session is over, and the device signs out
    // instead of failing every cycle.
    db().exec("UPDATE auth_refresh_tokens SET used = true");
    refreshFixesClock = false;
    // A full hour of skew puts the clock at the token's expiry, forcing a refresh. With
    // refreshFixesClock false, the skew stays in place.
    skew = 3600'000;
    awaitTask(a.account().sync());
    waitUntil([&] { return a.account().stage() == AccountController::Stage::signedOut; });
    a.settle();
    EXPECT_EQ(a.account().errorMessage(), AccountError::sessionGone());
    // A sync after sign-out is expected to report the signedOut state.
    awaitTask(a.account().sync());
    EXPECT_EQ(a.account().syncState(), SyncState::signedOut());
}

} // namespace

namespace {

TEST_F(PgSyncAccountTest, PasswordResetTrimsTheAddressAndRefusesOneWithoutAnAt)
{
    SyncDevice &a = device();
    const QString email = newEmail();
    awaitTask(a.account().signUp(email, SyncDevice::password()));
    a.network().clearSent();

    // An address without '@' is refused with a message and sends nothing, as the empty record
    // confirms.
    EXPECT_FALSE(awaitTask(a.account().sendPasswordReset(QStringLiteral("  no-at-sign.example.com "))));
    EXPECT_EQ(a.account().errorMessage(), QStringLiteral("Enter the email address you signed up with."));
    EXPECT_TRUE(a.network().sent().isEmpty());

    // The surrounding tab, spaces and newline are trimmed: the outbox holds exactly one mail,
    // addressed to the bare email.
    EXPECT_TRUE(awaitTask(a.account().sendPasswordReset(QStringLiteral(" \t") + email + QStringLiteral("\n"))));
    EXPECT_EQ(a.account().errorMessage(), std::nullopt);
    const auto outbox = backend->outbox();
    ASSERT_EQ(outbox.size(), 1);
    EXPECT_EQ(outbox[0].email, email);
    EXPECT_TRUE(outbox[0].redirectTo.endsWith(QStringLiteral("/reset.html")));
}

} // namespace

namespace {

// An account whose profile lost its check (an older client, a failed write) still knows its
// key by its sealed clips: a key that cannot open one is refused and writes nothing.
TEST_F(PgSyncAccountTest, WithoutAStoredCheckASealedClipDecidesAndTheRightKeyWritesTheCheck)
{
    SyncDevice &a = device();
    const QString email = newEmail();
    const QString passphrase = secret(QStringLiteral("probe words"));
    a.copy(secret(QStringLiteral("a sealed clip to probe")));
    a.signUpAndUnlock(email, passphrase);
    a.settle();
    // Settling first lets the sealed clip reach the server; clearing the check then forces device
    // b to judge passphrases by trying to open that clip.
    db().exec("UPDATE profiles SET key_check = NULL");

    SyncDevice &b = device();
    awaitTask(b.account().signIn(email, SyncDevice::password()));
    // "probe wordz" differs from the real passphrase by one letter.
    awaitTask(b.account().usePassphrase(secret(QStringLiteral("probe wordz")), false));
    EXPECT_EQ(b.account().errorMessage(), wrongPassphraseText);
    EXPECT_EQ(serverCount("key_check IS NULL", "profiles"), 1) << "a refused key writes no check";

    // The right passphrase opens the clip, so b becomes ready and writes the check that matches
    // a's key.
    awaitTask(b.account().usePassphrase(passphrase, false));
    EXPECT_EQ(b.account().stage(), AccountController::Stage::ready);
    EXPECT_EQ(QString::fromUtf8(db().exec("SELECT key_check FROM profiles").text(0, 0)),
              ItemCrypto::keyCheck(*MasterKey::fromBytes(*a.storedKey())));
    EXPECT_TRUE(b.live(QStringLiteral("a sealed clip to probe")));
}

} // namespace
