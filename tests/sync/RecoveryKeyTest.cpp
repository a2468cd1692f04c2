/*
 * Checks the written form of a 32-byte master key. encode must give thirteen hyphen-joined groups
 * of four symbols from an alphabet without I, L, O and U, and decode must read that text back to
 * the same key, including the ways people alter it when copying. Every decode result is matched
 * through expectOutcome: a success against a hex key, a rejection against its kind, its payload
 * and its exact message.
 */
#include "sync/RecoveryKey.h"

#include "CryptoTestKeys.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <variant>

using namespace ferrow;
using namespace ferrow::test;
using namespace Qt::StringLiterals;

namespace {

// Texts computed outside this project with Python's base64.b32encode, its padding
// stripped and its RFC 4648 alphabet mapped onto 0123456789ABCDEFGHJKMNPQRSTVWXYZ.
const QString sampleText = u"000G-40R4-0M30-E209-185G-R38E-1W81-24GK-2GAH-C5RR-34D1-P70X-3RFG"_s;
// sampleKey() with its last bit cleared: what a final symbol from the lower half gives.
constexpr char lastBitClearedHex[] = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1e";

QString replaced(QString text, QStringView from, QStringView to)
{
    // QString::replace changes every occurrence, so replacing "-" rewrites all twelve separators
    // at once.
    return text.replace(from.toString(), to.toString());
}

QString withLast(qsizetype count, QStringView ending)
{
    // Drops the last count characters and appends ending. withLast(1, u"Z") keeps the first 51
    // symbols, which hold 255 bits, and replaces only the final symbol, whose top bit is the key's
    // 256th bit.
    return sampleText.chopped(count) + ending.toString();
}

struct BadCharacter {
    QString character;
};
struct WrongLength {
    qsizetype byteCount;
};
using Outcome = std::variant<const char *, BadCharacter, WrongLength>;

void expectOutcome(const QString &input, const Outcome &expected)
{
    try {
        const MasterKey key = RecoveryKey::decode(input);
        // ASSERT_TRUE returns from expectOutcome on a mismatch, so std::get below runs only when a
        // hex string was expected.
        ASSERT_TRUE(std::holds_alternative<const char *>(expected)) << "decoded to " << hexOf(key).constData();
        EXPECT_EQ(hexOf(key), QByteArray(std::get<const char *>(expected)));
    } catch (const RecoveryKey::Failure &failure) {
        if (const auto *bad = std::get_if<BadCharacter>(&expected)) {
            EXPECT_EQ(failure.kind(), RecoveryKey::Failure::Kind::badCharacter);
            EXPECT_EQ(failure.description(), u"'"_s + bad->character + u"' is not part of a recovery key."_s);
        } else if (const auto *wrong = std::get_if<WrongLength>(&expected)) {
            EXPECT_EQ(failure.kind(), RecoveryKey::Failure::Kind::wrongLength);
            // The byte count is whole bytes of the decoded bits: 51 symbols give 255 bits and so
            // 31 bytes, and 53 symbols give 265 bits and so 33.
            EXPECT_EQ(failure.byteCount(), wrong->byteCount);
            EXPECT_EQ(failure.description(),
                      u"A recovery key decodes to 32 bytes, this one gave %1."_s.arg(wrong->byteCount));
        } else {
            ADD_FAILURE() << "failed with " << failure.what();
        }
    }
}

} // namespace

TEST(RecoveryKey, EncodesKnownKeys)
{
    const struct {
        const char *keyHex;
        QString text;
    } cases[] = {
        {sampleKeyHex, sampleText},
        {lastBitClearedHex, withLast(1, u"0")},
        {"0000000000000000000000000000000000000000000000000000000000000000",
         u"0000-0000-0000-0000-0000-0000-0000-0000-0000-0000-0000-0000-0000"_s},
        {"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
         u"ZZZZ-ZZZZ-ZZZZ-ZZZZ-ZZZZ-ZZZZ-ZZZZ-ZZZZ-ZZZZ-ZZZZ-ZZZZ-ZZZZ-ZZZG"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keyHex);
        // In the all-ones case, 51 Z symbols carry 255 ones, and the final G (value 16) carries
        // the last one bit followed by four zero bits.
        EXPECT_EQ(RecoveryKey::encode(keyFromHex(c.keyHex)), c.text);
    }
}

TEST(RecoveryKey, RandomKeysRoundTripInTheirWrittenForm)
{
    // The last symbol may only be 0 or G (values 0 and 16), because 52 × 5 = 260 bits hold the 256
    // key bits plus four zero bits at the end.
    static const QRegularExpression form(u"^([0-9A-HJKMNP-TV-Z]{4}-){12}[0-9A-HJKMNP-TV-Z]{3}[0G]$"_s);
    // A fixed seed gives the same 200 keys on every run, so a failing key can be reproduced.
    QRandomGenerator random(5);
    for (int i = 0; i < 200; ++i) {
        QByteArray bytes(MasterKey::length, Qt::Uninitialized);
        // fillRange writes quint32 words; for a 32-byte key, size() / 4 = 8 words fill the buffer
        // exactly.
        random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        const MasterKey key = *MasterKey::fromBytes(bytes);
        const QString text = RecoveryKey::encode(key);
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(form.match(text).hasMatch());
        EXPECT_EQ(RecoveryKey::decode(text), key);
        EXPECT_EQ(RecoveryKey::decode(text.toLower()), key);
    }
}

TEST(RecoveryKey, DecodingForgivesHowPeopleCopyKeysAndNamesWhatItRejects)
{
    const struct {
        const char *name;
        QString input;
        Outcome expected;
    } cases[] = {
        {"as written", sampleText, sampleKeyHex},
        {"lower case", sampleText.toLower(), sampleKeyHex},
        {"no hyphens", replaced(sampleText, u"-", u""), sampleKeyHex},
        {"spaces for hyphens", replaced(sampleText, u"-", u" "), sampleKeyHex},
        {"across lines", replaced(sampleText, u"-", u"\r\n"), sampleKeyHex},
        {"surrounding white space", u"\t \u00a0"_s + sampleText + u"\u3000\n"_s, sampleKeyHex},
        {"other grouping", u"000G4 0R40M30E209185GR38E1W8124GK2GAHC5RR34D1P70X3RFG"_s, sampleKeyHex},
        {"O for 0, I for 1", replaced(replaced(sampleText, u"0", u"O"), u"1", u"I"), sampleKeyHex},
        {"o for 0, l for 1", replaced(replaced(sampleText, u"0", u"o"), u"1", u"l"), sampleKeyHex},
        {"L for 1, i for 1", replaced(replaced(sampleText, u"185G", u"L85G"), u"1W81", u"iW8L"), sampleKeyHex},
        {"dotless i upper-cases to I", replaced(sampleText, u"1", u"\u0131"), sampleKeyHex},
        {"last symbol in the upper half", withLast(1, u"Z"), sampleKeyHex},
        {"last symbol in the lower half", withLast(1, u"0"), lastBitClearedHex},
        {"last symbol F is still the lower half", withLast(1, u"F"), lastBitClearedHex},
        {"one symbol short", sampleText.chopped(1), WrongLength{31}},
        {"one symbol extra", sampleText + u"0"_s, WrongLength{33}},
        {"empty", u""_s, WrongLength{0}},
        {"only white space and hyphens", u" \t - \n"_s, WrongLength{0}},
        {"U is no symbol", replaced(sampleText, u"000G-40R4", u"000G-U0R4"), BadCharacter{u"U"_s}},
        {"lower-case u is named upper-cased", u"000g-u0r4"_s, BadCharacter{u"U"_s}},
        {"bad character wins over length", withLast(2, u"__"), BadCharacter{u"_"_s}},
        {"en dash is no hyphen", replaced(sampleText, u"000G-", u"000G\u2013"), BadCharacter{u"\u2013"_s}},
        {"first bad character is named", u"000G!?"_s, BadCharacter{u"!"_s}},
        {"a whole code point", u"000G\U0001F511"_s, BadCharacter{u"\U0001F511"_s}},
        {"a letter with a combining mark", u"000E\u0301"_s, BadCharacter{u"E\u0301"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A bad character is reported before the length is checked. It is named upper-cased and
        // whole: a full code point, or a letter together with its combining mark.
        expectOutcome(c.input, c.expected);
    }
}
