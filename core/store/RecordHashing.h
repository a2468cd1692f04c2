#pragma once

#include "support/Timestamp.h"

#include <QHashFunctions>

#include <optional>

// Hash helpers for the record types: Qt has no qHash for std::optional or for our Timestamp.
namespace ferrow::detail {

// The record types declare their own qHash in namespace ferrow, which hides Qt's overloads
// from unqualified lookup here.
using ::qHash;

inline size_t hashValue(Timestamp t, size_t seed) noexcept
{
    return qHash(t.toMSecsSinceEpoch(), seed);
}

template <typename T>
size_t hashValue(const T &value, size_t seed) noexcept
{
    return qHash(value, seed);
}

// Absent and present hash differently even when the present value hashes to the seed.
template <typename T>
size_t hashValue(const std::optional<T> &value, size_t seed) noexcept
{
    if (!value)
        return qHash(0xA85E47u, seed);
    return hashValue(*value, qHash(1u, seed));
}

struct FieldHasher {
    size_t seed;

    template <typename T>
    FieldHasher &operator<<(const T &field) noexcept
    {
        seed = QtPrivate::QHashCombine()(seed, hashValue(field, 0));
        return *this;
    }
};

} // namespace ferrow::detail
