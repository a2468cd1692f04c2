#include "diagnostics/CrashReportPolicy.h"

#include "fixtures/FuzzFixture.h"

#include <QRandomGenerator>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

#include <span>

using namespace ferrow;
using ferrow::test::fuzzFixture;

// Failures print the text, not its code units.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

const QString home = QStringLiteral("/home/al");

int graphemes(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

struct Case {
    const char *name;
    QString input;
    QString expected;
    QString homeDirectory = home;
};

// Each case's redaction, which redacting once more leaves alone.
void expectStableRedactions(std::span<const Case> cases)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString once = CrashReportPolicy::redact(c.input, c.homeDirectory);
        EXPECT_EQ(once, c.expected);
        EXPECT_EQ(CrashReportPolicy::redact(once, c.homeDirectory), once);
    }
}

} // namespace

TEST(CrashReportPolicyTest, RedactsEachKindOfPersonalText)
{
    const QString token31(31, u'a');
    const QString token32(32, u'a');
    const Case cases[] = {
        {"empty", "", ""},
        {"plain text passes", "Segmentation fault at 0x0", "Segmentation fault at 0x0"},
        {"double quotes", R"(paste "my secret" failed)", R"(paste "<redacted>" failed)"},
        {"apostrophes pair like quotes", "can't paste 'x' here", "can'<redacted>'x' here"},
        {"single apostrophe stays", "can't paste", "can't paste"},
        {"single double quote stays", R"(a " b)", R"(a " b)"},
        {"e-mail", "mail al@example.com now", "mail <email> now"},
        {"e-mail in quotes goes with the quotes", R"(to "al@example.com")", R"(to "<redacted>")"},
        {"two addresses back to back", "a@b.cc.d@e.ff", "<email><email>"},
        {"long run before the at sign", QString(5000, u'a') + "@b", "<token>@b"},
        {"link path", "GET https://api.example.com/v1/items?id=7 failed", "GET https://api.example.com/<redacted> failed"},
        {"link with nothing after the host", "see https://example.com today", "see https://example.com today"},
        {"link without path loses its query", "https://example.com?token=abc", "https://example.com/<redacted>"},
        {"link without path loses its fragment", "https://example.com#access=abc", "https://example.com/<redacted>"},
        {"link credentials go", "http://user:secret@localhost:8080/x", "http://localhost:8080/<redacted>"},
        {"link credentials before a dotted host", "https://al:pw@example.com", "https://example.com"},
        {"link in quotes goes whole", "'https://example.com/a'", "'<redacted>'"},
        {"31 token characters stay", token31, token31},
        {"32 token characters go", "key " + token32, "key <token>"},
        {"long path of token characters is a token", "/home/al/" + token32, "<token>"},
        {"home path", "/home/al/Documents/a.txt", "~/Documents/a.txt"},
        {"home itself", "cd /home/al", "cd ~"},
        {"home is replaced only at a path boundary", "/home/alice/notes.txt", "/home/<user>/notes.txt"},
        {"other macOS user", "/Users/bob/Desktop/x.txt", "/Users/<user>/Desktop/x.txt"},
        {"home made into a link host is caught on the next pass", "https:///home/al/x", "https://~/<redacted>"},
        {"lone surrogate is replaced, the text is still redacted", QStringLiteral("a ") + QChar(0xD800) + " b@c.de",
         "a ? <email>"},
    };
    expectStableRedactions(cases);
}

TEST(CrashReportPolicyTest, HomeRuleFollowsTheGivenHome)
{
    EXPECT_EQ(CrashReportPolicy::redact("/Users/al/x.txt", "/Users/al"), "~/x.txt");
    EXPECT_EQ(CrashReportPolicy::redact("/Users/al/x.txt", "/root"), "/Users/<user>/x.txt")
        << "a home outside /Users: every /Users path loses its user name";
    EXPECT_EQ(CrashReportPolicy::redact("/home/al/x.txt", ""), "/home/<user>/x.txt") << "no home: step skipped";
    EXPECT_EQ(CrashReportPolicy::redact("/home/al/x", "/home/al/"), "~/x") << "a trailing slash is ignored";
    EXPECT_EQ(CrashReportPolicy::redact("/a/b", "/"), "/a/b") << "a root home would turn every slash into ~";
}

TEST(CrashReportPolicyTest, CutsAtTheLimitCountingGraphemes)
{
    const QString exact(CrashReportPolicy::maxMessageLength, u'.'); // no rule touches dots

    EXPECT_EQ(CrashReportPolicy::redact(exact, home), exact);

    const QString over = exact + u'.';
    EXPECT_EQ(CrashReportPolicy::redact(over, home), exact + QStringLiteral("…"));

    // A thumbs-up with a skin-tone modifier: four UTF-16 units, one character.
    const QString emoji = QStringLiteral("\U0001F44D\U0001F3FD");
    QString emojis;
    for (int i = 0; i < CrashReportPolicy::maxMessageLength; ++i)
        emojis += emoji;
    EXPECT_EQ(CrashReportPolicy::redact(emojis, home), emojis);
    const QString cut = CrashReportPolicy::redact(emojis + emoji, home);
    EXPECT_EQ(cut, emojis + QStringLiteral("…"));
    EXPECT_EQ(graphemes(cut), CrashReportPolicy::maxMessageLength + 1);
}

TEST(CrashReportPolicyTest, CutNeverLeavesAPartOfARedactionBehind)
{
    // Each filler puts the redaction across the cut; a plain cut would leave "/Users/<us…" or
    // "https://h.io/<red…", which a second pass would expand again.
    for (const QString &tail : {QStringLiteral("/Users/bob/x"), QStringLiteral("https://h.io/a/b")}) {
        for (int filler = 225; filler < 240; ++filler) {
            SCOPED_TRACE(filler);
            const QString text = QString(filler, u'x') + u' ' + tail;
            const QString once = CrashReportPolicy::redact(text, home);
            EXPECT_EQ(CrashReportPolicy::redact(once, home), once);
            EXPECT_LE(graphemes(once), CrashReportPolicy::maxMessageLength + 1);
        }
    }
    // issue 24: the cut left half a marker ("<reda…"), which no rule touches again.
    EXPECT_EQ(CrashReportPolicy::redact(fuzzFixture("split-marker"), home),
              QStringLiteral("\"<redacted>\" ").repeated(18) + QStringLiteral("\"…"));
}

// issue 24: one cluster of 65,536 units passed the 240-character cap whole.
TEST(CrashReportPolicyTest, CapsTheLengthInCodeUnitsToo)
{
    const QString cluster = fuzzFixture("redact-one-cluster-70k"); // "a" and 70,000 spacing marks
    const QString fiveUnits = QStringLiteral("e\u0301\u0302\u0303\u0304"); // one character
    const Case cases[] = {
        {"one cluster longer than the cap", cluster.left(64 * 1024),
         cluster.left(CrashReportPolicy::maxMessageUnits) + QStringLiteral("…")},
        {"characters of five units", fiveUnits.repeated(CrashReportPolicy::maxMessageLength),
         fiveUnits.repeated(CrashReportPolicy::maxMessageUnits / 5) + QStringLiteral("…")},
        {"one cluster longer than what is read", cluster, "<redacted>…"},
    };
    expectStableRedactions(cases);
}

TEST(CrashReportPolicyTest, ScrubPathsTouchesOnlyPaths)
{
    const QString text = R"("q" al@example.com https://example.com/a/b )" + QString(300, u'z');
    EXPECT_EQ(CrashReportPolicy::scrubPaths(text, home), text);
    EXPECT_EQ(CrashReportPolicy::scrubPaths("/home/al/src/main.cpp /home/bob/x", home),
              "~/src/main.cpp /home/<user>/x");
}

TEST(CrashReportPolicyTest, EngineFailureRedactsTheWholeText)
{
    // Catastrophic backtracking runs into the engine's match limit.
    const QString text = QString(40, u'a') + QStringLiteral("cb");
    EXPECT_EQ(CrashReportPolicy::replaceAll(text, "(a+)+b", "x"), "<redacted>");
    EXPECT_EQ(CrashReportPolicy::replaceAll("abc", "(unclosed", "x"), "abc") << "a broken pattern is skipped";
    EXPECT_EQ(CrashReportPolicy::replaceAll("k=v k=w", "(k)=\\w", "$1=_"), "k=_ k=_");
}

TEST(CrashReportPolicyTest, HoldsItsPropertiesOnRandomText)
{
    // Pieces that trigger every rule, glued at random, plus random code units (lone
    // surrogates included): the result is a fixed point and never exceeds the limit.
    const QStringList pieces = {
        "\"", "'", "@", "al@example.com", "https://", "http://u:p@h.io", "example.com", "/", "?q=1", "#f",
        "/home/al", "/home/alice", "/Users/bob", "~", " ", "\n", QString(20, u'k'), "+/=_-", "…",
        QStringLiteral("\U0001F44D\U0001F3FD"), "e\u0301", "<redacted>", "<user>", ".", "-",
    };
    QRandomGenerator random(1234);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int parts = random.bounded(1, 120);
        for (int i = 0; i < parts; ++i) {
            if (random.bounded(10) == 0)
                text += QChar(char16_t(random.bounded(1, 0x10000)));
            else
                text += pieces[random.bounded(pieces.size())];
        }
        SCOPED_TRACE(text.toStdString());
        const QString once = CrashReportPolicy::redact(text, home);
        ASSERT_EQ(CrashReportPolicy::redact(once, home), once);
        ASSERT_LE(graphemes(once), CrashReportPolicy::maxMessageLength + 1);
        ASSERT_LE(once.size(), CrashReportPolicy::maxMessageUnits + 1);
    }
}

// A crash message can be megabytes; only a prefix is read, and the cut must not let through
// what the rules would have redacted in the whole text: a word, a quoted string or the home
// folder that goes on past the cut is withheld whole.
TEST(CrashReportPolicyTest, AVeryLongTextIsCutWhereNothingTheWholeTextHidesCanPass)
{
    const QString secret = QStringLiteral("secret words ").repeated(10'000); // 130,000 units
    const Case cases[] = {
        {"a plain text keeps its first characters", QStringLiteral("word ").repeated(20'000),
         QStringLiteral("word ").repeated(48) + QStringLiteral("…")},
        {"a quote open at the cut is withheld from its start", "cannot paste \"" + secret, "cannot paste <redacted>…"},
        {"what follows the cut is never read", "paste \"" + secret + "\" then al@example.com", "paste <redacted>…"},
        // issue 24: the cut showed what the rules hide in the whole text.
        {"an e-mail address with a longer local part", fuzzFixture("redact-email-local-part-80k"), "<redacted>…"},
        {"link credentials longer than the cut", fuzzFixture("redact-credentials-80k"), "<redacted>…"},
        {"link credentials with a quote open at the cut", "https://al\"pw " + secret + "\"@example.com", "<redacted>…"},
        {"a home folder with a space, split by the cut", fuzzFixture("redact-home-with-space-at-bound"),
         "<token> <redacted>…", "/srv/people/ann lee"},
        {"sixteen million quote marks", QString(16 * 1024 * 1024, u'"'), "<redacted>…"},
    };
    expectStableRedactions(cases);
}
