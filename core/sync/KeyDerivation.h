#pragma once

#include "support/Failure.h"
#include "sync/MasterKey.h"

#include <QByteArray>
#include <QString>

namespace ferrow {

// The master key from the sync passphrase and the account's salt (Argon2id 1.3), and
// new salts. Every device of an account must use these exact parameters, or the same
// passphrase yields a different key. Stateless; derivation takes tens of milliseconds
// and 19 MiB, so callers run it off the main thread.
namespace KeyDerivation {

inline constexpr int memoryKiB = 19456;
inline constexpr int iterations = 2;
// libsodium's Argon2id always runs one lane, so this is documentation, not a parameter.
inline constexpr int parallelism = 1;
inline constexpr int keyLength = 32;
inline constexpr int saltLength = 16;

class Failure : public ferrow::Failure {
public:
    enum class Kind { derivationFailed, badSaltLength };

    static Failure derivationFailed(const QString &detail);
    static Failure badSaltLength(qsizetype saltLength);

    Kind kind() const noexcept { return m_kind; }
    // The detail of derivationFailed; empty for badSaltLength.
    const QString &detail() const noexcept { return m_detail; }
    // The rejected salt's byte count for badSaltLength; 0 otherwise.
    qsizetype saltLength() const noexcept { return m_saltLength; }

private:
    Failure(Kind kind, QString detail, qsizetype saltLength, QString description);

    Kind m_kind;
    QString m_detail;
    qsizetype m_saltLength;
};

// The passphrase's UTF-8 bytes enter the hash exactly as given: no normalisation, no
// trimming. Throws Failure.
MasterKey masterKey(QStringView passphrase, QByteArrayView salt);

// 16 bytes from the system's random source.
QByteArray makeSalt();

} // namespace KeyDerivation
} // namespace ferrow
