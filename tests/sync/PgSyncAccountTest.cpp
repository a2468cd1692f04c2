// Accounts and keys across devices, against the real local service.
#include "SyncServiceFixture.h"

#include "backend/PostgresBytea.h"
#include "sync/AccountError.h"
#include "sync/ItemCrypto.h"

using namespace ferrow;
using namespace ferrow::test;
using namespace std::chrono_literals;

namespace {

using PgSyncAccountTest = SyncServiceFixture;

const QString wrongPassphraseText = AccountError::wrongPassphrase().description();

TEST_F(PgSyncAccountTest, NewAccountThenSecondDeviceGetsTextsPinsAndPinboards)
{
    SyncDevice &a = device();
    a.copy(secret(QStringLiteral("first note on ann's laptop")));
    const ClipboardItem pinned = a.copy(secret(QStringLiteral("pinned address 12 Elm Row")));
    const Folder board = a.folders().create(secret(QStringLiteral("Work board")));
    a.items().setPinned(true, pinned.id);
    a.items().move(pinned.id, board.id);
    a.copy(secret(QStringLiteral("{\\rtf1 rich}")), std::nullopt, ContentType::RichText);
    ClipboardItem image = a.copy(QStringLiteral("ignored"), std::nullopt, ContentType::Image);
    const QString email = newEmail();
    const QString passphrase = secret(QStringLiteral("tangerine lantern 42"));

    a.signUpAndUnlock(email, passphrase);
    EXPECT_EQ(a.account().stage(), AccountController::Stage::ready);
    ASSERT_TRUE(a.account().recoveryKeyToShow());
    const QString recoveryKey = secret(*a.account().recoveryKeyToShow());
    EXPECT_EQ(recoveryKey.size(), 64);
    EXPECT_EQ(a.account().syncState(), SyncState::idle());
    EXPECT_TRUE(a.account().lastSyncedAt());
    EXPECT_TRUE(a.storedKey());

    const auto profile = db().exec("SELECT length(kdf_salt), key_check FROM profiles");
    EXPECT_EQ(profile.text(0, 0), "16");
    EXPECT_EQ(QString::fromUtf8(profile.text(0, 1)),
              ItemCrypto::keyCheck(*MasterKey::fromBytes(*a.storedKey())));
    EXPECT_EQ(serverCount("content_type IN ('image', 'fileList')"), 0);
    EXPECT_EQ(serverCount("true"), 3);
    EXPECT_EQ(serverCount("true", "folders"), 1);

    SyncDevice &b = device();
    b.signInAndUnlock(email, passphrase);
    EXPECT_EQ(b.account().recoveryKeyToShow(), std::nullopt);
    EXPECT_EQ(b.storedKey(), a.storedKey());
    EXPECT_EQ(b.account().email(), email);
    QStringList texts{QStringLiteral("first note on ann's laptop"), QStringLiteral("pinned address 12 Elm Row"),
                      QStringLiteral("{\\rtf1 rich}")};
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
    EXPECT_EQ(rich->blobPath, std::nullopt);
    Q_UNUSED(image);
}

} // namespace
