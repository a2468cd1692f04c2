/*
 * Checks that a master key holds exactly 32 bytes, cannot be copied implicitly or printed, and
 * keeps its bytes through clone and move. The compile-time checks at the top fail the build, not a
 * test, if MasterKey gains a copy or a print operator.
 */
#include "CryptoTestKeys.h"

#include <QDebug>

#include <gtest/gtest.h>

#include <ostream>
#include <type_traits>

using namespace ferrow;
using namespace ferrow::test;

// Copies only by clone(), and nothing can print the key.
static_assert(!std::is_copy_constructible_v<MasterKey>);
static_assert(!std::is_copy_assignable_v<MasterKey>);
// Moves must not throw, so a key can be moved into containers and optionals safely.
static_assert(std::is_nothrow_move_constructible_v<MasterKey>);
template<typename T>
concept Debuggable = requires(QDebug debug, const T &value) { debug << value; };
template<typename T>
concept Streamable = requires(std::ostream &stream, const T &value) { stream << value; };
// The positive controls show each concept can hold, so a false result for MasterKey means it truly
// cannot be printed.
static_assert(Debuggable<QByteArray> && !Debuggable<MasterKey>);
static_assert(Streamable<int> && !Streamable<MasterKey>);

TEST(MasterKey, AcceptsExactly32Bytes)
{
    // Lengths on both sides of 32; none yields a key.
    for (const int length : {0, 16, 31, 33, 64}) {
        SCOPED_TRACE(length);
        EXPECT_FALSE(MasterKey::fromBytes(QByteArray(length, 'k')).has_value());
    }
    EXPECT_EQ(hexOf(sampleKey()), QByteArray(sampleKeyHex));
}

TEST(MasterKey, CloneAndMoveKeepTheBytes)
{
    // Held on the heap so the original can be destroyed before the checks, showing the copy and
    // the moved key no longer depend on its memory.
    auto original = std::make_unique<MasterKey>(sampleKey());
    const MasterKey copy = original->clone();
    MasterKey moved = std::move(*original);
    original.reset();
    EXPECT_EQ(hexOf(copy), QByteArray(sampleKeyHex));
    EXPECT_EQ(copy, moved);

    // Differs from the sample key only in the last byte; move assignment must replace the bytes,
    // making the keys unequal.
    moved = keyFromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1e");
    EXPECT_FALSE(copy == moved);
}
