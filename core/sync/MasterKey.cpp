#include "sync/MasterKey.h"

#include "sync/Sodium.h"

#include <sodium.h>

#include <algorithm>
#include <new>
#include <utility>

namespace ferrow {

std::optional<MasterKey> MasterKey::fromBytes(QByteArrayView bytes)
{
    if (bytes.size() != length)
        return std::nullopt;
    return MasterKey(bytes);
}

MasterKey::MasterKey(QByteArrayView bytes)
{
    // sodium_malloc needs an initialised library; its failure is as fatal as running
    // out of memory, which is also the only way the allocation itself fails.
    if (!sodium::initialise())
        throw std::bad_alloc();
    m_bytes = static_cast<unsigned char *>(sodium_malloc(length));
    if (!m_bytes)
        throw std::bad_alloc();
    std::copy(bytes.begin(), bytes.end(), m_bytes);
    // Should mprotect fail, the page merely stays writable; the key is still correct.
    sodium_mprotect_readonly(m_bytes);
}

MasterKey::MasterKey(MasterKey &&other) noexcept
    : m_bytes(std::exchange(other.m_bytes, nullptr))
{
}

MasterKey &MasterKey::operator=(MasterKey &&other) noexcept
{
    if (this != &other) {
        sodium_free(m_bytes);
        m_bytes = std::exchange(other.m_bytes, nullptr);
    }
    return *this;
}

MasterKey::~MasterKey()
{
    // sodium_free zeroes the bytes before it releases them (and accepts null).
    sodium_free(m_bytes);
}

MasterKey MasterKey::clone() const
{
    Q_ASSERT(m_bytes);
    return MasterKey(QByteArrayView(m_bytes, length));
}

std::span<const unsigned char, MasterKey::length> MasterKey::bytes() const
{
    Q_ASSERT_X(m_bytes, "MasterKey::bytes", "the key was moved from");
    return std::span<const unsigned char, length>(m_bytes, length);
}

bool operator==(const MasterKey &a, const MasterKey &b)
{
    return sodium_memcmp(a.bytes().data(), b.bytes().data(), MasterKey::length) == 0;
}

} // namespace ferrow
