/*
 * Derives the 32-byte master key from a passphrase and salt with libsodium's Argon2id, and makes
 * fresh salts. The salt length is checked before libsodium is initialised. The passphrase's UTF-8
 * copy and the raw key array are zeroed on every exit, normal or thrown, after the key has been
 * copied into a MasterKey.
 */
#include "sync/KeyDerivation.h"

#include "sync/Sodium.h"

#include <sodium.h>

#include <array>

using namespace Qt::StringLiterals;

namespace ferrow::KeyDerivation {

namespace {

// These compile-time checks tie the header's constants to MasterKey and libsodium, so a mismatch
// fails the build instead of truncating a key or salt.
static_assert(keyLength == MasterKey::length);
static_assert(saltLength == crypto_pwhash_SALTBYTES);

// Zeroes a buffer that held secret bytes when it goes out of scope, whichever way.
template<typename Buffer>
struct WipeOnExit {
    Buffer &buffer;
    ~WipeOnExit() { sodium_memzero(buffer.data(), size_t(buffer.size())); }
};

} // namespace

Failure::Failure(Kind kind, QString detail, qsizetype saltLength, QString description)
    : ferrow::Failure(std::move(description))
    , m_kind(kind)
    , m_detail(std::move(detail))
    , m_saltLength(saltLength)
{
}

Failure Failure::derivationFailed(const QString &detail)
{
    return Failure(Kind::derivationFailed, detail, 0, u"Could not derive the key: "_s + detail);
}

Failure Failure::badSaltLength(qsizetype length)
{
    return Failure(Kind::badSaltLength, QString(), length,
                   u"Salt must be %1 bytes, got %2"_s.arg(KeyDerivation::saltLength).arg(length));
}

MasterKey masterKey(QStringView passphrase, QByteArrayView salt)
{
    if (salt.size() != saltLength)
        throw Failure::badSaltLength(salt.size());
    if (!sodium::initialise())
        throw Failure::derivationFailed(u"libsodium failed to initialise"_s);

    QByteArray secret = passphrase.toUtf8();
    const WipeOnExit<QByteArray> wipeSecret{secret};
    std::array<unsigned char, keyLength> key{};
    const WipeOnExit<decltype(key)> wipeKey{key};

    // Memory goes to libsodium in bytes: 19456 KiB times 1024 is 19922944 bytes, 19 MiB.
    const int result = crypto_pwhash(key.data(), key.size(), secret.constData(), size_t(secret.size()),
                                     reinterpret_cast<const unsigned char *>(salt.data()), iterations,
                                     size_t(memoryKiB) * 1024, crypto_pwhash_ALG_ARGON2ID13);
    if (result != 0)
        throw Failure::derivationFailed(u"libsodium returned %1, most likely out of memory"_s.arg(result));
    // fromBytes cannot come back empty, because the array has exactly MasterKey::length bytes; the
    // copy is made before wipeKey zeroes the array.
    return *MasterKey::fromBytes(QByteArrayView(key.data(), key.size()));
}

QByteArray makeSalt()
{
    // randombytes_buf cannot fail (libsodium aborts rather than return weak bytes),
    // so a zero-filled salt is never handed out.
    sodium::initialise();
    QByteArray salt(saltLength, Qt::Uninitialized);
    randombytes_buf(salt.data(), size_t(salt.size()));
    return salt;
}

} // namespace ferrow::KeyDerivation
