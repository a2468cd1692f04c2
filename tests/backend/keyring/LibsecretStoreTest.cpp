// Runs only under run-with-keyring.sh: a private, unlocked gnome-keyring on a private bus.
#include "backend/KeyVault.h"
#include "backend/LibsecretStore.h"

#include <libsecret/secret.h>

#include <gtest/gtest.h>

using namespace ferrow;

namespace {

KeyVault vault(const QString &account)
{
    // Every item shares this service name and differs only by account, so vaults with different
    // accounts are separate keyring items.
    return KeyVault(QStringLiteral("com.kestova.ferrow.test"), account, std::make_shared<LibsecretStore>());
}

} // namespace

TEST(LibsecretStore, BinaryBytesRoundTripAndItemsAreKeyedByAccount)
{
    auto key = vault(QStringLiteral("masterKey"));
    auto session = vault(QStringLiteral("supabase"));
    // The bytes are i*37 truncated to a char, which yields a zero byte and values above 127, so
    // the store must keep raw bytes rather than text.
    QByteArray bytes(32, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 37); // NULs and high bytes included
    // The default collection exists here, so lasting is expected; the keyring without a default
    // collection expects untilLogout instead.
    EXPECT_EQ(key.storeRaw(bytes), KeyVault::Kept::lasting);
    session.storeRaw(R"({"access_token":"a"})");
    EXPECT_EQ(key.loadRaw(), bytes);
    EXPECT_EQ(session.loadRaw(), QByteArray(R"({"access_token":"a"})"));

    key.storeRaw("replaced");
    EXPECT_EQ(key.loadRaw(), QByteArray("replaced"));
}

TEST(LibsecretStore, MissingClearedAndEmptyItemsReadAsNoValue)
{
    auto item = vault(QStringLiteral("never-written"));
    EXPECT_EQ(item.loadRaw(), std::nullopt);
    // Clearing an item that was never written must not throw.
    item.clear();
    item.storeRaw("value");
    item.clear();
    EXPECT_EQ(item.loadRaw(), std::nullopt);
    item.storeRaw(QByteArray());
    // An empty stored value reads back as no value, the same as a missing item.
    EXPECT_EQ(item.loadRaw(), std::nullopt);
}

// Last in this file: it leaves the keyring locked.
TEST(LibsecretStore, LockedKeyringFailsAtOnceInsteadOfPrompting)
{
    auto item = vault(QStringLiteral("locked"));
    item.storeRaw("before");

    GError *error = nullptr;
    // Locks the default collection directly through libsecret, outside KeyVault, so the next vault
    // operations meet a locked keyring.
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    ASSERT_NE(service, nullptr);
    SecretCollection *collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_NE(collection, nullptr);
    GList *objects = g_list_append(nullptr, collection);
    secret_service_lock_sync(service, objects, nullptr, nullptr, &error);
    g_list_free(objects);
    g_object_unref(collection);
    g_object_unref(service);
    // Checked only after both objects are released, so a failed lock doesn't leak them. The
    // ASSERT_NE checks above already stop the test if a lookup returned null.
    ASSERT_EQ(error, nullptr);

    // Both the read and the write must throw a Locked failure at once instead of waiting on an
    // unlock prompt.
    for (int operation = 0; operation < 2; ++operation) {
        try {
            if (operation == 0)
                item.loadRaw();
            else
                item.storeRaw("after");
            ADD_FAILURE() << "a locked keyring must fail";
        } catch (const KeyVault::Failure &failure) {
            EXPECT_EQ(failure.status().kind, SecretStore::Status::Kind::Locked);
            EXPECT_TRUE(failure.description().startsWith(QStringLiteral("Keyring error: ")));
        }
    }
}
