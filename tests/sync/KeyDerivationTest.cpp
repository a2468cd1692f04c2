/*
 * Checks the passphrase-to-key derivation against vectors computed elsewhere with the production
 * parameters, then its failure paths: salts of the wrong length, and a hash that cannot get its
 * memory. The out-of-memory test lowers the process's address-space limit around a single call and
 * restores it before it asserts anything.
 */
#include "sync/KeyDerivation.h"

#include "CryptoTestKeys.h"

#include <QFile>

#include <gtest/gtest.h>

#include <optional>

#include <sys/resource.h>
#include <unistd.h>

using namespace ferrow;
using namespace ferrow::test;
using namespace Qt::StringLiterals;

namespace {

// Sixteen bytes, the only salt length masterKey accepts.
const QByteArray sampleSalt = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");

} // namespace

// Computed outside this project with the production parameters (Argon2id 1.3, 2 passes,
// 19456 KiB, 32 bytes), two ways that agree: a small C program calling libsodium's
// crypto_pwhash, and Python's cryptography Argon2id (lanes = 1). Each row costs one
// real derivation (19 MiB), so the table stays short.
TEST(KeyDerivation, MatchesKnownAnswers)
{
    QByteArray changedSalt = sampleSalt;
    // Only the last byte differs, so any change of salt must give a different key.
    changedSalt[15] = '\x0e';
    const struct {
        const char *name;
        QString passphrase;
        QByteArray salt;
        QByteArray keyHex;
    } cases[] = {
        {"passphrase", u"correct horse battery staple"_s, sampleSalt,
         "818259b6310026a8e0dbac5d2e6927abcfdb07b32258fac4f61b18b80f929085"},
        {"empty passphrase", u""_s, sampleSalt,
         "31548c3f7ac123313b17ce8558728d7a646713a864818d8ed9bb99771b7b1a4c"},
        {"precomposed accent", u"caf\u00e9"_s, sampleSalt,
         "8b71d55708d018875daccfd05f113bdac25d2b1cc0675851b1ac10cfa651623e"},
        {"combining accent, not normalised", u"cafe\u0301"_s, sampleSalt,
         "f713d262fa2414e893a552bc2018e0f5d8ff99acfcc25ad1dd56d205622910c5"},
        {"trailing space, not trimmed", u"correct horse battery staple "_s, sampleSalt,
         "1829fa3174f498f220757ab5b963c67e4288ad8a774f4d08e3722061511802f6"},
        {"one salt byte changed", u"correct horse battery staple"_s, changedSalt,
         "2c193a9ac78add2856e1a8a654d36f240c3e014dc3c2fff1f1aaa04c1d3a14a8"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The passphrase goes in as given, with no Unicode normalisation or trimming: the accent
        // and trailing-space rows expect keys of their own.
        EXPECT_EQ(hexOf(KeyDerivation::masterKey(c.passphrase, c.salt)), c.keyHex);
    }
}

TEST(KeyDerivation, RejectsSaltOfWrongLength)
{
    // Lengths on both sides of 16, plus zero and double; each failure carries the rejected length
    // and names it in its text.
    for (const int length : {0, 15, 17, 32}) {
        SCOPED_TRACE(length);
        try {
            KeyDerivation::masterKey(u"passphrase", QByteArray(length, 's'));
            ADD_FAILURE() << "derived a key from a bad salt";
        } catch (const KeyDerivation::Failure &failure) {
            EXPECT_EQ(failure.kind(), KeyDerivation::Failure::Kind::badSaltLength);
            EXPECT_EQ(failure.saltLength(), length);
            EXPECT_EQ(failure.description(), u"Salt must be 16 bytes, got %1"_s.arg(length));
        }
    }
}

TEST(KeyDerivation, MakesFreshSalts)
{
    const QByteArray first = KeyDerivation::makeSalt();
    const QByteArray second = KeyDerivation::makeSalt();
    EXPECT_EQ(first.size(), 16);
    EXPECT_EQ(second.size(), 16);
    EXPECT_NE(first, second);
    EXPECT_NE(first, QByteArray(16, '\0'));
}

// The one way derivation fails in practice: the 19 MiB the hash needs cannot be had.
// The address-space limit is lowered just for the call and put back afterwards.
TEST(KeyDerivation, ReportsAHashThatRunsOutOfMemory)
{
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    QFile statm(u"/proc/self/statm"_s);
    ASSERT_TRUE(statm.open(QIODevice::ReadOnly));
    // The first field of /proc/self/statm is the process's total mapped size in pages; times the
    // page size this is bytes, for example 50,000 pages of 4096 bytes give about 205 MB.
    const rlim_t mappedBytes = statm.readAll().split(' ').value(0).toULongLong() * rlim_t(sysconf(_SC_PAGESIZE));
    rlimit tight = saved;
    // Only the soft limit drops, to 4 MiB above what is mapped now, too little for the 19 MiB the
    // hash needs. The hard limit stays, so the soft limit can be raised back.
    tight.rlim_cur = mappedBytes + 4 * 1024 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);

    // The failure is kept and checked only after the limit is restored, because an ASSERT that
    // returned early would leave the process starved.
    std::optional<KeyDerivation::Failure> failure;
    try {
        KeyDerivation::masterKey(u"passphrase", sampleSalt);
    } catch (const KeyDerivation::Failure &f) {
        failure = f;
    }
    ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);

    ASSERT_TRUE(failure.has_value()) << "derived a key without the memory the hash needs";
    EXPECT_EQ(failure->kind(), KeyDerivation::Failure::Kind::derivationFailed);
    // The text names the libsodium return value and the likely cause.
    EXPECT_EQ(failure->description(), u"Could not derive the key: libsodium returned -1, most likely out of memory"_s);
}
