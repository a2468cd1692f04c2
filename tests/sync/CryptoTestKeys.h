#pragma once

#include "sync/MasterKey.h"

#include <QByteArray>

namespace ferrow::test {

// The key that every known-answer vector of the crypto tests was computed under.
inline constexpr char sampleKeyHex[] = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

inline MasterKey keyFromHex(const char *hex)
{
    return *MasterKey::fromBytes(QByteArray::fromHex(hex));
}

inline MasterKey sampleKey()
{
    return keyFromHex(sampleKeyHex);
}

inline QByteArray hexOf(const MasterKey &key)
{
    return QByteArray(reinterpret_cast<const char *>(key.bytes().data()), key.bytes().size()).toHex();
}

} // namespace ferrow::test
