/*
 * Tests KeyVault over an in-memory secret store addressed by service and account, which can be
 * told to fail reads, writes or removes with a chosen status. The tests check exact byte round
 * trips, that an empty value and the cleared marker both load as no value, that a refused removal
 * leaves the marker behind, and that refused reads and writes throw a Failure carrying the store's
 * status.
 */
#include "backend/InMemorySecretStore.h"
#include "backend/KeyVault.h"

#include <gtest/gtest.h>

using namespace ferrow;

namespace {

using Kind = SecretStore::Status::Kind;

class KeyVaultTest : public ::testing::Test {
protected:
    std::shared_ptr<InMemorySecretStore> store = std::make_shared<InMemorySecretStore>();
    KeyVault vault{QStringLiteral("com.kestova.ferrow.session"), QStringLiteral("supabase"), store};
};

} // namespace

// The second store replaces the first, and bytes holding NUL and 0xff come back unchanged; a vault
// with the same service but another account sees no value.
TEST_F(KeyVaultTest, StoresReplacesAndLoadsBytesIncludingNuls)
{
    EXPECT_EQ(vault.loadRaw(), std::nullopt);
    vault.storeRaw(QByteArray("a\0b", 3));
    vault.storeRaw(QByteArray("\0\x01\xff", 3));
    EXPECT_EQ(vault.loadRaw(), QByteArray("\0\x01\xff", 3));

    KeyVault other(vault.service(), QStringLiteral("masterKey"), store);
    EXPECT_EQ(other.loadRaw(), std::nullopt);
}

// Storing either an empty array or the marker is indistinguishable, on load, from never having
// stored anything.
TEST_F(KeyVaultTest, EmptyBytesAndTheMarkerReadBackAsNoValue)
{
    EXPECT_EQ(KeyVault::clearedMarker(), QByteArray("com.kestova.keyvault.cleared"));
    for (const QByteArray &bytes : {QByteArray(), KeyVault::clearedMarker()}) {
        vault.storeRaw(bytes);
        EXPECT_EQ(vault.loadRaw(), std::nullopt);
    }
}

// The first clear runs on an empty store and must not throw; the second leaves no item at all in
// the store, not even the marker.
TEST_F(KeyVaultTest, ClearRemovesAndIsSilentWhenNothingIsStored)
{
    vault.clear();
    vault.storeRaw("secret");
    vault.clear();
    EXPECT_EQ(store->item(vault.service(), vault.account()), std::nullopt);
    EXPECT_EQ(vault.loadRaw(), std::nullopt);
}

// With removal refused, clear overwrites the secret with the marker instead, so the secret no
// longer loads, and a later store simply replaces the marker.
TEST_F(KeyVaultTest, RefusedRemovalLeavesTheMarkerWhichALaterStoreReplaces)
{
    vault.storeRaw("secret");
    store->failRemoves({Kind::Other, 5, QStringLiteral("Access denied")});
    vault.clear();
    EXPECT_EQ(store->item(vault.service(), vault.account()), KeyVault::clearedMarker());
    EXPECT_EQ(vault.loadRaw(), std::nullopt);
    vault.storeRaw("next");
    EXPECT_EQ(vault.loadRaw(), QByteArray("next"));
}

// A locked read must throw rather than return no value, so callers can tell a locked keyring from
// an absent secret; the refused write leaves "secret" in place.
TEST_F(KeyVaultTest, RefusedReadOrWriteThrowsTheStoresStatus)
{
    vault.storeRaw("secret");
    store->failReads({Kind::Locked, 2, QStringLiteral("The keyring is locked")});
    store->failWrites({Kind::Locked, 2, QStringLiteral("The keyring is locked")});
    try {
        vault.loadRaw();
        FAIL() << "a locked read must not read as no value";
    } catch (const KeyVault::Failure &failure) {
        EXPECT_EQ(failure.description(), QStringLiteral("Keyring error: The keyring is locked"));
        EXPECT_EQ(failure.status().kind, Kind::Locked);
    }
    EXPECT_THROW(vault.storeRaw("other"), KeyVault::Failure);
    EXPECT_EQ(store->item(vault.service(), vault.account()), QByteArray("secret"));
}

// With an empty message the description falls back to the numeric status.
TEST(KeyVaultFailure, FallsBackToTheStatusNumberWithoutAMessage)
{
    const KeyVault::Failure failure({Kind::Other, -25308, QString()});
    EXPECT_EQ(failure.description(), QStringLiteral("Keyring error: status -25308"));
}
