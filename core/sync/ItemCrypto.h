#pragma once

#include "support/Failure.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>

namespace ferrow {

class MasterKey;

// Sealing and keyed hashing of everything that leaves the device for the backend.
//
// A sealed text is nonce (12 bytes) + AES-256-GCM ciphertext (as long as the
// plaintext) + tag (16 bytes), with no associated data; texts are sealed as their
// UTF-8 bytes. A keyed content hash is HMAC-SHA256 under the master key, written as
// 64 lower-case hex digits. Every function is stateless and may run on any thread.
namespace ItemCrypto {

inline constexpr qsizetype nonceLength = 12;
inline constexpr qsizetype tagLength = 16;

// Hashed into the key check that every account's profile stores. Changing it makes
// every existing account reject its own passphrase.
inline constexpr QLatin1StringView keyCheckContext{"ferrow-sync-key-check"};

class Failure : public ferrow::Failure {
public:
    enum class Kind { sealFailed, openFailed, malformed };

    static Failure sealFailed(const QString &detail);
    // The detail is kept for diagnosis; the description is always the same text.
    static Failure openFailed(const QString &detail);
    static Failure malformed(const QString &detail);

    Kind kind() const noexcept { return m_kind; }
    const QString &detail() const noexcept { return m_detail; }

private:
    Failure(Kind kind, QString detail, QString description);

    Kind m_kind;
    QString m_detail;
};

// Seals with a fresh random nonce. Throws Failure (sealFailed).
QByteArray seal(QByteArrayView plaintext, const MasterKey &key);
QByteArray seal(QStringView text, const MasterKey &key);
// Seals with the caller's nonce, which must be 12 bytes. Reusing a nonce under the
// same key breaks the cipher; this form exists for fixed test vectors.
QByteArray seal(QByteArrayView plaintext, const MasterKey &key, QByteArrayView nonce);

// Throws Failure: malformed when shorter than nonce and tag, openFailed otherwise.
QByteArray open(QByteArrayView sealed, const MasterKey &key);
// As open(), plus malformed when the plaintext is not valid UTF-8.
QString openString(QByteArrayView sealed, const MasterKey &key);

// Fails only when libcrypto itself is unusable, with a plain ferrow::Failure.
QString contentHash(QByteArrayView bytes, const MasterKey &key);
QString contentHash(QStringView text, const MasterKey &key);
// The keyed hash of keyCheckContext: tells whether a key is an account's key.
QString keyCheck(const MasterKey &key);

} // namespace ItemCrypto
} // namespace ferrow
