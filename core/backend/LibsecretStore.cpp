#include "LibsecretStore.h"

#include <libsecret/secret.h>

#include <memory>

namespace ferrow {

namespace {

const SecretSchema *schema()
{
    static const SecretSchema value = {
        "com.kestova.ferrow.KeyVault",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SecretSchemaAttributeType(0)},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &value;
}

struct GErrorDeleter {
    void operator()(GError *e) const { g_error_free(e); }
};
struct GObjectDeleter {
    void operator()(gpointer o) const { g_object_unref(o); }
};
struct SecretValueDeleter {
    void operator()(SecretValue *v) const { secret_value_unref(v); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorDeleter>;
template<typename T>
using ObjectPtr = std::unique_ptr<T, GObjectDeleter>;
using ValuePtr = std::unique_ptr<SecretValue, SecretValueDeleter>;

// The one place where GLib errors become our outcomes.
SecretStore::Status statusFrom(GError *error)
{
    using Kind = SecretStore::Status::Kind;
    if (!error)
        return SecretStore::Status::ok();
    Kind kind = Kind::Other;
    if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED)
        kind = Kind::Locked;
    else if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_NO_SUCH_OBJECT)
        kind = Kind::NotFound;
    else if (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR)
        kind = Kind::NoBackend;
    return {kind, error->code, QString::fromUtf8(error->message)};
}

// What the default collection allows. A desktop without a login keyring (a keyring that D-Bus
// started on demand) has no default collection at all; then items live in the session
// collection, which is never locked and is forgotten when the user logs out.
struct DefaultCollection {
    SecretStore::Status status; // not ok: the store cannot be used
    bool exists = false;
};

// Asking libsecret to look into a locked collection would start an unlock prompt and block
// until someone answers it, so a locked default collection is reported before any call.
DefaultCollection checkDefaultCollection()
{
    using Kind = SecretStore::Status::Kind;
    GError *raw = nullptr;
    ObjectPtr<SecretService> service(secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &raw));
    ErrorPtr error(raw);
    if (!service)
        return {error ? SecretStore::Status{Kind::NoBackend, error->code, QString::fromUtf8(error->message)}
                      : SecretStore::Status{Kind::NoBackend, 0, QStringLiteral("No keyring is running")},
                false};
    raw = nullptr;
    ObjectPtr<SecretCollection> collection(
        secret_collection_for_alias_sync(service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw));
    error.reset(raw);
    if (error)
        return {statusFrom(error.get()), false};
    if (!collection)
        return {SecretStore::Status::ok(), false};
    if (secret_collection_get_locked(collection.get()))
        return {{Kind::Locked, SECRET_ERROR_IS_LOCKED, QStringLiteral("The keyring is locked")}, true};
    return {SecretStore::Status::ok(), true};
}

} // namespace

// Lookups and removals search every collection, so they find an item wherever it was written.
SecretStore::ReadResult LibsecretStore::read(const QString &service, const QString &account)
{
    if (auto collection = checkDefaultCollection(); !collection.status.isOk())
        return collection.status;
    GError *raw = nullptr;
    const QByteArray s = service.toUtf8();
    const QByteArray a = account.toUtf8();
    ValuePtr value(secret_password_lookup_binary_sync(schema(), nullptr, &raw, "service", s.constData(), "account",
                                                       a.constData(), nullptr));
    ErrorPtr error(raw);
    if (error)
        return statusFrom(error.get());
    if (!value)
        return Status{Status::Kind::NotFound, 0, QStringLiteral("No such item")};
    gsize length = 0;
    const gchar *bytes = secret_value_get(value.get(), &length);
    return QByteArray(bytes, qsizetype(length));
}

SecretStore::Status LibsecretStore::write(const QString &service, const QString &account, const QByteArray &bytes)
{
    const DefaultCollection collection = checkDefaultCollection();
    if (!collection.status.isOk())
        return collection.status;
    // Creating a default collection would prompt for a new keyring password and block until
    // someone answers; the session collection needs no prompt.
    const char *alias = collection.exists ? SECRET_COLLECTION_DEFAULT : SECRET_COLLECTION_SESSION;
    const QByteArray s = service.toUtf8();
    const QByteArray a = account.toUtf8();
    const QByteArray label = "Ferrow (" + s + ", " + a + ")";
    ValuePtr value(secret_value_new(bytes.constData(), bytes.size(), "application/octet-stream"));
    GError *raw = nullptr;
    secret_password_store_binary_sync(schema(), alias, label.constData(), value.get(), nullptr, &raw, "service",
                                      s.constData(), "account", a.constData(), nullptr);
    ErrorPtr error(raw);
    if (error)
        return statusFrom(error.get());
    if (!collection.exists)
        return Status{Status::Kind::KeptUntilLogout, 0, QStringLiteral("Kept in the session collection")};
    return Status::ok();
}

SecretStore::Status LibsecretStore::remove(const QString &service, const QString &account)
{
    if (auto collection = checkDefaultCollection(); !collection.status.isOk())
        return collection.status;
    const QByteArray s = service.toUtf8();
    const QByteArray a = account.toUtf8();
    GError *raw = nullptr;
    const gboolean removed =
        secret_password_clear_sync(schema(), nullptr, &raw, "service", s.constData(), "account", a.constData(), nullptr);
    ErrorPtr error(raw);
    if (error)
        return statusFrom(error.get());
    if (!removed)
        return Status{Status::Kind::NotFound, 0, QStringLiteral("No such item")};
    return Status::ok();
}

} // namespace ferrow
