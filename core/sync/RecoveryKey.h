#pragma once

#include "support/Failure.h"
#include "sync/MasterKey.h"

#include <QString>

namespace ferrow {

// The master key written for people: its 32 bytes in Crockford's base-32 alphabet,
// 52 symbols in 13 groups of 4 joined by "-". Reading forgives case, white space,
// any grouping and the look-alikes O (for 0) and I/L (for 1). Pure functions.
namespace RecoveryKey {

class Failure : public ferrow::Failure {
public:
    enum class Kind { badCharacter, wrongLength };

    static Failure badCharacter(const QString &character);
    static Failure wrongLength(qsizetype byteCount);

    Kind kind() const noexcept { return m_kind; }
    // The first character that is not a symbol (one user-perceived character,
    // possibly several code points); empty for wrongLength.
    const QString &character() const noexcept { return m_character; }
    // The number of whole bytes decoded for wrongLength; 0 otherwise.
    qsizetype byteCount() const noexcept { return m_byteCount; }

private:
    Failure(Kind kind, QString character, qsizetype byteCount, QString description);

    Kind m_kind;
    QString m_character;
    qsizetype m_byteCount;
};

QString encode(const MasterKey &key);

// Throws Failure: badCharacter for the first character that is no symbol (before
// any length test), wrongLength unless exactly 32 bytes come out.
MasterKey decode(QStringView text);

} // namespace RecoveryKey
} // namespace ferrow
