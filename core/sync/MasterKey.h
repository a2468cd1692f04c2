#pragma once

#include <QByteArrayView>

#include <optional>
#include <span>

namespace ferrow {

// The 256-bit key under which synchronised text is sealed and hashed.
//
// The bytes live in libsodium's guarded allocation: locked against swapping, left out
// of core dumps, read-only after construction and zeroed when the key is destroyed.
// A key is move-only so a stray copy cannot outlive its owner; clone() is the one
// deliberate way to duplicate it. There is deliberately no stream or QDebug operator:
// the key must never reach a log. A moved-from key holds nothing and may only be
// destroyed or assigned to.
//
// Safe to use from any thread; a key is not synchronised, so share it read-only.
class MasterKey {
public:
    static constexpr qsizetype length = 32;

    // The key made of exactly 32 bytes; nothing for any other length.
    static std::optional<MasterKey> fromBytes(QByteArrayView bytes);

    MasterKey(MasterKey &&other) noexcept;
    MasterKey &operator=(MasterKey &&other) noexcept;
    MasterKey(const MasterKey &) = delete;
    MasterKey &operator=(const MasterKey &) = delete;
    ~MasterKey();

    MasterKey clone() const;

    // Read-only view of the 32 key bytes, valid while this key lives.
    std::span<const unsigned char, length> bytes() const;

    // Compares in constant time, so the comparison leaks nothing about where keys differ.
    friend bool operator==(const MasterKey &a, const MasterKey &b);

private:
    explicit MasterKey(QByteArrayView bytes);

    unsigned char *m_bytes = nullptr;
};

} // namespace ferrow
