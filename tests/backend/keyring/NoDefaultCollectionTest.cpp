// Runs only under run-with-keyring.sh with FERROW_KEYRING_LOGIN=none: a private gnome-keyring
// that has no default collection, as one started by D-Bus on a minimal desktop.
#include "backend/KeyVault.h"
#include "backend/LibsecretStore.h"

#include <libsecret/secret.h>

#include <gtest/gtest.h>

using namespace ferrow;

namespace {

bool hasDefaultCollection()
{
    GError *error = nullptr;
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!service)
        return false;
    SecretCollection *collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    const bool found = collection != nullptr;
    if (collection)
        g_object_unref(collection);
    g_object_unref(service);
    return found;
}

// issue 17: every write failed with "The keyring has no default collection".
TEST(LibsecretStoreWithoutDefaultCollection, ItemsLiveInTheSessionCollectionAndSaySo)
{
    ASSERT_FALSE(hasDefaultCollection()) << "the keyring must start without a login collection";
    KeyVault key(QStringLiteral("com.kestova.ferrow.test"), QStringLiteral("masterKey"),
                 std::make_shared<LibsecretStore>());
    const QByteArray bytes(32, '\x7f');
    EXPECT_EQ(key.storeRaw(bytes), KeyVault::Kept::untilLogout);
    EXPECT_EQ(key.loadRaw(), bytes);
    EXPECT_EQ(key.storeRaw("replaced"), KeyVault::Kept::untilLogout);
    EXPECT_EQ(key.loadRaw(), QByteArray("replaced"));
    key.clear();
    EXPECT_EQ(key.loadRaw(), std::nullopt);
    EXPECT_FALSE(hasDefaultCollection()) << "no collection is created behind the user's back";
}

} // namespace
