/*
 * Checks the item sealing and hashing functions against vectors computed elsewhere, then their
 * failure paths: altered or foreign input, input too short, bytes that are not UTF-8, and a given
 * nonce of the wrong length. Every failure test runs its call through failureOf, which returns the
 * thrown ItemCrypto::Failure so that its kind and exact user-facing text can be compared. The last
 * test runs the same known answers on several threads at once.
 */
#include "sync/ItemCrypto.h"

#include "CryptoTestKeys.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using namespace ferrow;
using namespace ferrow::test;
using namespace Qt::StringLiterals;

namespace {

// Twelve bytes, the nonce length; each sealed vector below begins with these bytes, because seal
// puts the nonce in front.
const QByteArray sampleNonce = QByteArray::fromHex("a0a1a2a3a4a5a6a7a8a9aaab");
const QString wrongKeyText = u"Could not decrypt. Wrong passphrase, or the data was altered."_s;

// Computed outside this project under sampleKey() and sampleNonce, two ways that agree:
// a small C program on libsodium (crypto_aead_aes256gcm_encrypt_detached,
// crypto_auth_hmacsha256), and `openssl mac -digest SHA256 -macopt hexkey:<key> HMAC`
// with Python's cryptography AESGCM for the sealed texts.
struct Vector {
    const char *name;
    QString text;
    QByteArray sealedHex;
    QByteArray hashHex;
};

const Vector vectors[] = {
    {"empty", u""_s,
     "a0a1a2a3a4a5a6a7a8a9aaab5c699625af4b93a0f8220a2a6119c5d0",
     "d38b42096d80f45f826b44a9d5607de72496a415d3f4a1a8c88e3bb9da8dc1cb"},
    {"short", u"Hello, Ferrow!"_s,
     "a0a1a2a3a4a5a6a7a8a9aaabae7d10412ae722f90717f5bc705b0a8b920997f7d1600277c7716fb16cbf",
     "c235d8ef35e17f4de36a2cea51f06f6609d8050afbbca4a1ef4a59079fd9afb2"},
    {"several blocks", u"The quick brown fox jumps over the lazy dog."_s,
     "a0a1a2a3a4a5a6a7a8a9aaabb270190d34be6bdc0945e5a1680daefe16c32130f8c22f1cef2e49f01ad95575ba13"
     "6793ce582a1d3bf363e6fa4cf3c3677ac9dba3726c0d6ea4e5d2",
     "67a4d65b99323ae833c98f47e4a1b9dbeccc2b59557319c827e193dfeee181e8"},
    {"non-ASCII", u"Grüße, 東京 🎉"_s,
     "a0a1a2a3a4a5a6a7a8a9aaaba16abf918654679342831a62e3c06cfe8033d7991c20f16161e45952a487427fc56df097",
     "c796cf70dfa23ddb056d4235e8f5cab6a045019c88c3e2173764c9fdb17edff2"},
    // A leading U+FEFF is part of the text, not a marker to drop on the way back.
    {"leading byte-order mark", u"\ufefftext"_s,
     "a0a1a2a3a4a5a6a7a8a9aaab09a3c35920b3764ad7f72c3186d1c1918b6651aedfc157",
     "db4751ebbd6259c6327c26cba17c45707e7cefe77a9204001f50dc41e51c6ce0"},
};

// Returns the Failure the operation throws. If nothing is thrown, it records a non-fatal test
// failure and returns an empty sealFailed placeholder, so the caller's checks still run and report
// too.
ItemCrypto::Failure failureOf(const std::function<void()> &operation)
{
    try {
        operation();
    } catch (const ItemCrypto::Failure &failure) {
        return failure;
    }
    ADD_FAILURE() << "no ItemCrypto::Failure was thrown";
    return ItemCrypto::Failure::sealFailed(QString());
}

} // namespace

TEST(ItemCrypto, MatchesKnownAnswers)
{
    const MasterKey key = sampleKey();
    for (const Vector &v : vectors) {
        SCOPED_TRACE(v.name);
        const QByteArray sealed = QByteArray::fromHex(v.sealedHex);
        const QByteArray utf8 = v.text.toUtf8();
        // Sealing is only deterministic when the nonce is given, which is what lets the sealed
        // text be compared byte for byte.
        EXPECT_EQ(ItemCrypto::seal(utf8, key, sampleNonce).toHex(), v.sealedHex);
        EXPECT_EQ(ItemCrypto::open(sealed, key), utf8);
        EXPECT_EQ(ItemCrypto::openString(sealed, key), v.text);
        EXPECT_EQ(ItemCrypto::contentHash(v.text, key), QString::fromLatin1(v.hashHex));
        // Both overloads must give one hash: the QString one over the text's UTF-8 bytes, the
        // other over those bytes directly.
        EXPECT_EQ(ItemCrypto::contentHash(QByteArrayView(utf8), key), QString::fromLatin1(v.hashHex));
    }
}

// Every account's profile stores this value: a changed label or hash would lock all of
// them out. Expected values from `openssl mac` as above.
TEST(ItemCrypto, KeyCheckIsFrozen)
{
    // The size is checked on its own so that a stray trailing character in the label fails here
    // too.
    EXPECT_EQ(ItemCrypto::keyCheckContext, "ferrow-sync-key-check"_L1);
    EXPECT_EQ(ItemCrypto::keyCheckContext.size(), 21);
    EXPECT_EQ(ItemCrypto::keyCheck(sampleKey()),
              u"139161813e9c7be1a9aeaa12723b87e59affde31984f951e8c69610ad3972942"_s);
    EXPECT_EQ(ItemCrypto::keyCheck(keyFromHex("ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff")),
              u"2fec6a1b101c9e38805740d454b6c0ac5bf349f65a557f89c756f9bbf3ac52e4"_s);
}

TEST(ItemCrypto, SealingTakesAFreshNonceEachTime)
{
    const MasterKey key = sampleKey();
    const QString text = u"same text"_s;
    const QByteArray first = ItemCrypto::seal(text, key);
    const QByteArray second = ItemCrypto::seal(text, key);
    // The first nonceLength bytes of a sealed text are its nonce, so two seals of one text must
    // differ there.
    EXPECT_NE(first.first(ItemCrypto::nonceLength), second.first(ItemCrypto::nonceLength));
    // Output is 28 bytes longer than the UTF-8 input, a 12-byte nonce plus a 16-byte tag: "same
    // text" is 9 bytes, so 37.
    EXPECT_EQ(first.size(), text.toUtf8().size() + 28);
    EXPECT_EQ(ItemCrypto::openString(first, key), text);
    EXPECT_EQ(ItemCrypto::openString(second, key), text);

    const QByteArray empty = ItemCrypto::seal(QString(), key);
    // An empty text still yields nonce and tag, and opens to an empty result.
    EXPECT_EQ(empty.size(), 28);
    EXPECT_TRUE(ItemCrypto::open(empty, key).isEmpty());
}

TEST(ItemCrypto, AlteredOrForeignSealedTextFailsAuthentication)
{
    const MasterKey key = sampleKey();
    const QByteArray sealed = QByteArray::fromHex(vectors[1].sealedHex);
    const auto changed = [&](qsizetype index) {
        QByteArray copy = sealed;
        // Flipping the lowest bit of one byte is the smallest change an attacker-free corruption
        // could make.
        copy[index] = char(copy[index] ^ 0x01);
        return copy;
    };
    const struct {
        const char *name;
        QByteArray input;
        // Cases that give no third value open with the sample key.
        QByteArray keyHex = test::sampleKeyHex;
    } cases[] = {
        {"nonce byte", changed(0)},
        {"nonce replaced", QByteArray(12, '\x5a') + sealed.sliced(12)},
        {"ciphertext byte", changed(12)},
        {"last tag byte", changed(sealed.size() - 1)},
        {"truncated", sealed.chopped(1)},
        {"extended", sealed + '\0'},
        {"28 random bytes", QByteArray::fromHex("7c1f9a0e55d2b3c48e6a1d07f3b29c5e0a4d8b16e2c7f3a951d06b8e")},
        {"another key", sealed, "ff0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const MasterKey openingKey = keyFromHex(c.keyHex.constData());
        const auto failure = failureOf([&] { ItemCrypto::open(c.input, openingKey); });
        EXPECT_EQ(failure.kind(), ItemCrypto::Failure::Kind::openFailed);
        // Every authentication failure yields one message, whatever was changed, whether nonce,
        // tag, length or key.
        EXPECT_EQ(failure.description(), wrongKeyText);
    }
}

TEST(ItemCrypto, InputShorterThanNonceAndTagIsMalformed)
{
    const MasterKey key = sampleKey();
    // 27 is one byte short of nonce plus tag; these fail as malformed before any decryption, and
    // the message reports the length.
    for (const int length : {0, 1, 27}) {
        SCOPED_TRACE(length);
        const auto failure = failureOf([&] { ItemCrypto::open(QByteArray(length, 'x'), key); });
        EXPECT_EQ(failure.kind(), ItemCrypto::Failure::Kind::malformed);
        EXPECT_EQ(failure.description(), u"Malformed encrypted data: only %1 bytes, too short to contain a nonce and tag"_s.arg(length));
    }
}

TEST(ItemCrypto, OpenStringRejectsBytesThatAreNotUtf8)
{
    const MasterKey key = sampleKey();
    // The byte-view overload seals any bytes; only openString rejects the result, after decryption
    // succeeds.
    const QByteArray sealed = ItemCrypto::seal(QByteArrayView("\xff\xfe text"), key);
    const auto failure = failureOf([&] { ItemCrypto::openString(sealed, key); });
    EXPECT_EQ(failure.kind(), ItemCrypto::Failure::Kind::malformed);
    EXPECT_EQ(failure.description(), u"Malformed encrypted data: decrypted bytes are not valid UTF-8"_s);
}

TEST(ItemCrypto, GivenNonceMustBeTwelveBytes)
{
    const MasterKey key = sampleKey();
    const struct {
        int length;
        QString detail;
    } cases[] = {
        {0, u"nonce must be 12 bytes, got 0"_s},
        {11, u"nonce must be 12 bytes, got 11"_s},
        {13, u"sealed box had no combined representation"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        // Lengths 0 and 11 fail with the length named; 13 fails later, with a different detail
        // from the sealing call.
        const auto failure = failureOf([&] { ItemCrypto::seal("text", key, QByteArray(c.length, 'n')); });
        EXPECT_EQ(failure.kind(), ItemCrypto::Failure::Kind::sealFailed);
        EXPECT_EQ(failure.description(), u"Could not encrypt: "_s + c.detail);
    }
}

// The sync engine seals on its own thread while the account controller checks keys on
// the main thread: calls share nothing, so every thread sees the known answers.
TEST(ItemCrypto, ConcurrentCallsShareNothing)
{
    const MasterKey key = sampleKey();
    const Vector &v = vectors[2];
    std::atomic<int> mismatches = 0;
    std::vector<std::thread> threads;
    // Four threads each do 200 rounds of a random-nonce round trip, a fixed-nonce seal and a hash;
    // any round where one result differs counts once.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                const QByteArray sealed = ItemCrypto::seal(v.text, key);
                if (ItemCrypto::openString(sealed, key) != v.text
                    || ItemCrypto::seal(v.text.toUtf8(), key, sampleNonce).toHex() != v.sealedHex
                    || ItemCrypto::contentHash(v.text, key) != QString::fromLatin1(v.hashHex))
                    ++mismatches;
            }
        });
    }
    // Joined before the count is read, and before the locals the threads reference by reference go
    // out of scope.
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, 0);
}
