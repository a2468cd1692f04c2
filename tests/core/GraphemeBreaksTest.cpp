#include "fixtures/FuzzFixture.h"

#include "diagnostics/CrashReportPolicy.h"
#include "support/GraphemeBreaks.h"

#include <gtest/gtest.h>

using namespace ferrow;
using ferrow::test::fuzzFixture;

// Failures print the text, not its code units.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

const QString grinning = QStringLiteral("\U0001F600");

} // namespace

// Issue 15: Qt 6.4's finder split every surrogate pair in a text that also held a
// Devanagari, Thai or Khmer letter, and paired flags wrongly.
TEST(GraphemeBreaks, CountsWhatTheUserSeesAsOneCharacter)
{
    const struct {
        const char *name;
        QString text;
        qsizetype count;
    } rows[] = {
        {"empty", QString(), 0},
        {"301 emoji, an exclamation mark and a Devanagari letter", fuzzFixture("withheld-emoji-devanagari"), 303},
        {"emoji beside a Thai letter", grinning.repeated(10) + QChar(0x0E01), 11},
        {"emoji beside a Khmer letter", grinning.repeated(10) + QChar(0x1780), 11},
        {"flags beside a Devanagari letter", QStringLiteral("\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7\u0915"), 3},
        {"three flags and a lone regional indicator", QStringLiteral("\U0001F1E9\U0001F1EA").repeated(3) + QStringLiteral("\U0001F1E9"), 4},
        {"joined family with skin tones", QStringLiteral("\U0001F468\U0001F3FB\u200D\U0001F469\U0001F3FD\u200D\U0001F467"), 1},
        {"letter with two accents", QStringLiteral("e\u0301\u0323"), 1},
        {"Hangul syllable from jamo", QStringLiteral("\u1100\u1161\u11A8"), 1},
        {"Devanagari with a spacing vowel sign", QStringLiteral("\u0915\u093F"), 1},
        {"carriage return and line feed", QStringLiteral("a\r\nb"), 3},
        {"lone surrogates stand alone", QString(QChar(0xD800)) + u'a' + QChar(0xDC00) + QChar(0xDC00), 4},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(GraphemeBreaks::count(row.text), row.count);
        // A pair is never split: every boundary lies between code points.
        GraphemeBreaks breaks(row.text);
        qsizetype splitPairs = 0;
        for (qsizetype at = breaks.next(); at > 0 && at < row.text.size(); at = breaks.next())
            splitPairs += row.text[at - 1].isHighSurrogate() && row.text[at].isLowSurrogate() ? 1 : 0;
        EXPECT_EQ(splitPairs, 0);
    }
}

// The crash message of such a text was withheld whole as "<redacted>": the 240-character cut
// fell between the halves of a pair and the rules refuse a lone surrogate.
TEST(GraphemeBreaks, CrashMessageBesideADevanagariLetterIsCutNotWithheld)
{
    const QString message = fuzzFixture("withheld-emoji-devanagari");
    const QString expected = grinning + u'!' + grinning.repeated(CrashReportPolicy::maxMessageLength - 2) + QStringLiteral("…");
    EXPECT_EQ(CrashReportPolicy::redact(message, QStringLiteral("/home/al")), expected);
}
