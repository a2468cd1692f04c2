/*
 * Tests the two Postgres text codecs only through their static functions: PostgresBytea turns
 * bytes into hex text and back, and PostgresDate turns timestamps into text and back. Decode and
 * parse return std::optional, so each table case pairs an input with the expected value, or with
 * nullopt for a form that must be refused. Round trips tie the two directions together.
 */
#include "backend/PostgresBytea.h"
#include "backend/PostgresDate.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace ferrow;

TEST(PostgresBytea, EncodesLowerCaseHexAfterBackslashX)
{
    EXPECT_EQ(PostgresBytea::encode(QByteArray()), QStringLiteral("\\x"));
    EXPECT_EQ(PostgresBytea::encode(QByteArray("\x00\xab\x10", 3)), QStringLiteral("\\x00ab10"));
}

TEST(PostgresBytea, DecodesEitherCaseAndRejectsEveryOtherForm)
{
    // Each case gives the bytes expected back, or nullopt where decode must refuse the text, such
    // as an upper-case prefix, an odd digit count or a non-hex character.
    struct Case {
        const char *text;
        std::optional<QByteArray> bytes;
    };
    const Case cases[] = {
        {"\\x", QByteArray()},
        {"\\x00ab10", QByteArray("\x00\xab\x10", 3)},
        {"\\x00AB10", QByteArray("\x00\xab\x10", 3)},
        {"\\X00ab", std::nullopt},
        {"x00ab", std::nullopt},
        {"", std::nullopt},
        {"\\x0ab", std::nullopt},
        {"\\x0g", std::nullopt},
        // A lenient number parser would take a sign or leading space as part of a pair.
        {"\\x+f", std::nullopt},
        {"\\x f", std::nullopt},
        {"\\x-1", std::nullopt},
        {"\\x00\xc3\xa9", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PostgresBytea::decode(QString::fromUtf8(c.text)), c.bytes);
    }
}

TEST(PostgresBytea, RoundTripsRandomBytes)
{
    auto *random = QRandomGenerator::global();
    // bounded(256) draws from the whole 0 to 255 range, so high bytes, negative as char, are
    // covered too.
    for (int length : {1, 2, 31, 256, 4096}) {
        QByteArray bytes(length, Qt::Uninitialized);
        for (auto &b : bytes)
            b = char(random->bounded(256));
        EXPECT_EQ(PostgresBytea::decode(PostgresBytea::encode(bytes)), bytes) << length;
    }
}

TEST(PostgresDate, ParsesTheFormsThePostgresServerWrites)
{
    // 2024-05-01T12:34:56Z
    constexpr qint64 base = 1714566896000;
    struct Case {
        const char *text;
        std::optional<qint64> ms;
    };
    // The extra digits in .123456 and .999999999 are cut off, not rounded, so they yield base +
    // 123 and base + 999.
    const Case cases[] = {
        {"2024-05-01T12:34:56Z", base},
        {"2024-05-01T12:34:56.123Z", base + 123},
        {"2024-05-01T12:34:56+00:00", base},
        {"2024-05-01T12:34:56.1+00:00", base + 100},
        {"2024-05-01T12:34:56.123456+00:00", base + 123},
        {"2024-05-01T12:34:56.999999999Z", base + 999},
        {"2024-05-01T18:04:56.5+05:30", base + 500},
        {"2024-05-01T02:34:56-10:00", base},
        {"2024-05-01", std::nullopt},
        {"2024-05-01T12:34:56", std::nullopt},
        {"2024-05-01 12:34:56Z", std::nullopt},
        {"2024-05-01T12:34:56.Z", std::nullopt},
        {"2024-05-01T12:34Z", std::nullopt},
        {"2024-05-01T12:34:56+0000", std::nullopt},
        {"2024-05-01T12:34:56z", std::nullopt},
        {"2024-13-01T12:34:56Z", std::nullopt},
        {"2024-02-30T12:34:56Z", std::nullopt},
        {"2024-05-01T24:00:00Z", std::nullopt},
        {"2024-05-01T12:34:56Z ", std::nullopt},
        {"", std::nullopt},
        // The range is years 1 to 9999 in UTC, once the offset is applied.
        {"0001-01-01T00:00:00Z", -62135596800000},
        {"9999-12-31T23:59:59.999Z", 253402300799999},
        {"9999-12-31T23:00:00-01:00", std::nullopt},
        {"0001-01-01T00:30:00+01:00", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = PostgresDate::parse(QString::fromLatin1(c.text));
        // ASSERT ends the case on a mismatch, so *c.ms is only read when a value is expected.
        ASSERT_EQ(parsed.has_value(), c.ms.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->toMSecsSinceEpoch(), *c.ms);
            // Every accepted input must come back unchanged through format and parse, whatever
            // offset it was written with.
            EXPECT_EQ(PostgresDate::parse(PostgresDate::format(*parsed)), parsed) << "what it reads, it writes";
        }
    }
}

TEST(PostgresDate, WritesUtcWithThreeFractionDigitsAndReadsItBack)
{
    const auto t = Timestamp::fromMSecsSinceEpoch(1714566896000);
    EXPECT_EQ(PostgresDate::format(t), QStringLiteral("2024-05-01T12:34:56.000Z"));
    // Seven added milliseconds check that a fraction other than .000 also survives the round trip.
    const auto u = t + std::chrono::milliseconds(7);
    EXPECT_EQ(PostgresDate::parse(PostgresDate::format(u)), u);
}
