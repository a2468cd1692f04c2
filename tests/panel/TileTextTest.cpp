/*
 * Tests TileText's excerpt, code preview, code-line and URL-path helpers and ShortAge's labels.
 * Most checks are that each helper keeps to its line and character caps, cuts only between
 * grapheme clusters and returns valid UTF-16. GuardedText places a QStringView over memory whose
 * pages past a readable prefix allow no access. A helper that reads further than it keeps
 * therefore crashes the test instead of merely being slow.
 */
#include "QStringPrinting.h"

#include "fixtures/FuzzFixture.h"
#include "panel/TileText.h"
#include "store/Graphemes.h"
#include "support/GraphemeBreaks.h"

#include <QLocale>

#include <sys/mman.h>

#include <cstring>

namespace ferrow::test {
namespace {

TEST(TileTextTest, CodePreviewShapesTheFirstTenLines)
{
    // Man, woman and girl joined by zero-width joiners: one cluster of several UTF-16 units. In
    // the cluster row it is character 600, so it is kept whole and the following 'y' is dropped.
    const QString family = QStringLiteral("👨‍👩‍👧");
    struct Case {
        const char *name;
        QString input;
        QString expected;
    } cases[] = {
        {"common indent removed", QStringLiteral("    a\n    b"), QStringLiteral("a\nb")},
        {"blank middle line keeps its spaces minus the indent", QStringLiteral("    a\n      \n    b"),
         QStringLiteral("a\n  \nb")},
        {"shorter blank line unchanged", QStringLiteral("    a\n  \n    b"), QStringLiteral("a\n  \nb")},
        {"tab and two spaces share one character", QStringLiteral("\tx\n  y"), QStringLiteral("x\n y")},
        {"ten-line cut before leading blanks go", QStringLiteral("\n\n\nl4\nl5\nl6\nl7\nl8\nl9\nl10\nl11\nl12"),
         QStringLiteral("l4\nl5\nl6\nl7\nl8\nl9\nl10")},
        {"only blank lines", QStringLiteral("  \n\t\n"), QString()},
        {"CR LF does not split", QStringLiteral("  a\r\n  b"), QStringLiteral("a\r\n  b")},
        {"600 characters", QString(2000, u'x'), QString(600, u'x')},
        {"never cuts inside a cluster", QString(599, u'x') + family + u'y', QString(599, u'x') + family},
        {"indentation deeper than 600 counts as 600", QString(700, u' ') + u"deep\n" + QString(650, u' ') + u'b',
         QString(100, u' ') + u"deep\n" + QString(50, u' ') + u'b'},
        // Its text lies past the cut, so the kept line shows as its first 600 columns (issue 28).
        {"a first line indented past twice the cut is kept", QString(1201, u' ') + u"x\ny\n", QString(600, u' ')},
        {"so is one indented by tabs", QString(1300, u'\t') + u"x\n\ty", QString(600, u'\t')},
        {"so is one of no-break spaces past the cut", QString(601, QChar(0xA0)) + u"x\ny", QString(600, QChar(0xA0))},
        {"a blank first line that long is dropped", QString(2000, u' ') + u"\n  x", QStringLiteral("x")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TileText::codePreview(c.input), c.expected) << c.name;
}

TEST(TileTextTest, CodeLinesExpandTabsAfterTheIndentIsMeasured)
{
    // The common one-tab indent comes off every line before the remaining tab on the second line
    // is expanded, giving four spaces. Five lines go in and four come out.
    EXPECT_EQ(TileText::codeLines(QStringLiteral("\tif x:\n\t\treturn\n\tpass\n\tz\n\tw"), 4),
              QStringList({QStringLiteral("if x:"), QStringLiteral("    return"), QStringLiteral("pass"),
                           QStringLiteral("z")}));
    // Two lines holding only a space come back as one empty line, not as an empty list.
    EXPECT_EQ(TileText::codeLines(QStringLiteral(" \n "), 4), QStringList({QString()}));
}

TEST(TileTextTest, PathSummary)
{
    struct Case {
        const char *url;
        const char *expected;
    } cases[] = {
        {"https://example.com/", "https://example.com/"},
        {"https://example.com", "https://example.com"},
        {"https://example.com/a/b?q=1", "/a/b?q=1"},
        {"https://example.com/?q=1", "/?q=1"},
        {"https://example.com/a?", "/a"},
        {"https://example.com/caf%C3%A9", "/café"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TileText::pathSummary(QUrl(QString::fromUtf8(c.url))), QString::fromUtf8(c.expected)) << c.url;
}

TEST(TileTextTest, ShortAgeThresholds)
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // A fixed now keeps the boundaries exact: 3599 s gives 59m and 3600 s gives 1h. From 604800 s
    // (seven days) the label becomes a date formatted by the default locale.
    const QDateTime now = QDateTime(QDate(2026, 3, 20), QTime(12, 0), Qt::UTC);
    struct Case {
        double secondsAgo;
        const char *expected;
    } cases[] = {{59.9, "now"}, {60, "1m"},      {3599, "59m"},       {3600, "1h"},        {86399, "23h"},
                 {86400, "1d"}, {604799, "6d"}, {604800, "Mar 13"}, {-5, "now"}};
    for (const Case &c : cases)
        EXPECT_EQ(ShortAge::string(now.addMSecs(qint64(-c.secondsAgo * 1000)), now), QLatin1String(c.expected))
            << c.secondsAgo;
    // An invalid timestamp, like a time in the future, reads as now.
    EXPECT_EQ(ShortAge::string(QDateTime(), now), QStringLiteral("now"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    EXPECT_EQ(ShortAge::string(now.addDays(-8), now), QStringLiteral("12 Mar"));
    // The default locale is process-wide, so the earlier one is put back for later tests.
    QLocale::setDefault(previous);
}

TEST(TileTextTest, TextExcerptReadsOnlyWhatItShows)
{
    EXPECT_EQ(TileText::textExcerpt(QStringLiteral("\n\na\n\nb\nc\nd\ne\nf\ng"), 5, 500),
              QStringLiteral("a\nb\nc\nd\ne"));
    EXPECT_EQ(TileText::textExcerpt(QStringLiteral("\n\n\n"), 5, 500), QString());
    // A CR LF text stays one block, cut at 500 characters (a CR LF pair is one).
    const QString crlf = QStringLiteral("line one\r\n").repeated(200);
    const QString excerpt = TileText::textExcerpt(crlf, 5, 500);
    // Each 10-unit line counts as 9 characters because CR LF is one. 500 characters are 55 whole
    // lines (550 units) plus 5 more, so the excerpt keeps the first 555 units.
    EXPECT_EQ(excerpt, crlf.left(500 / 9 * 10 + 500 % 9));
    // Megabytes on one line cost what the cut keeps.
    EXPECT_EQ(TileText::textExcerpt(QString(8'000'000, u'z'), 5, 500), QString(500, u'z'));
    EXPECT_EQ(TileText::codePreview(QString(8'000'000, u'q')), QString(600, u'q'));
}

// Issue 15: NULs after a run of marks were read as marks (an excerpt of 500 characters held
// 20,000), one 16 MiB cluster that is not combining marks became a 16 MiB excerpt, and a letter
// among emoji made excerpts end in lone surrogates.
TEST(TileTextTest, ExcerptsStayWithinTheirCapsWhateverTheText)
{
    constexpr qsizetype clip = 8 * 1024 * 1024; // 16 MiB, the capture limit
    const struct {
        const char *name;
        QString text;
    } rows[] = {
        {"20,000 NULs after a run of marks", fuzzFixture("excerpt-over-cap-20k-nul")},
        {"emoji beside a Devanagari letter", fuzzFixture("withheld-emoji-devanagari").repeated(3)},
        {"one base and combining marks", u'a' + QString(clip - 1, QChar(0x0301))},
        {"one base and spacing marks", QChar(0x0915) + QString(clip - 1, QChar(0x093E))},
        {"leading Hangul jamo", QString(clip, QChar(0x1100))},
        {"prepended characters", QString(clip - 1, QChar(0x0600)) + u'x'},
        {"emoji joined without end", QStringLiteral("\U0001F468\u200D").repeated(clip / 3) + QStringLiteral("\U0001F468")},
    };
    // Each cap is checked three ways: clusters counted by GraphemeBreaks, UTF-16 units against the
    // per-character ceiling times the cap, and validity. An output within the cluster cap that is
    // still huge in units fails.
    const auto expectWithin = [](const QString &shown, qsizetype characters) {
        EXPECT_LE(GraphemeBreaks::count(shown), characters);
        EXPECT_LE(shown.size(), characters * Graphemes::maxUnitsPerCharacter);
        EXPECT_TRUE(shown.isValidUtf16());
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        expectWithin(TileText::textExcerpt(row.text, 5, 500), 500);
        expectWithin(TileText::codePreview(row.text), 600);
        // The code lines are joined so that their combined length is held to the shared 600 cap.
        expectWithin(TileText::codeLines(row.text, 4).join(u'\n'), 600);
    }
}

// A text of megabytes whose pages past its first `readable` characters cannot be read:
// a function that scans further than it shows crashes instead of passing (issue 9).
class GuardedText {
public:
    // Maps the readable characters, rounded up to whole pages, plus `total` characters more. It
    // fills the readable pages with 'x', copies `head` over their start, then removes all access
    // from every later page. With 4096 readable characters and 4096-byte pages the readable part
    // is 8192 bytes. The view spans `total` characters from the start, so it always ends inside
    // the mapping.
    GuardedText(QStringView head, qsizetype readable, qsizetype total)
    {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        m_readableBytes = (size_t(readable) * sizeof(char16_t) + page - 1) / page * page;
        m_bytes = m_readableBytes + size_t(total) * sizeof(char16_t);
        m_base = mmap(nullptr, m_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        auto *chars = static_cast<char16_t *>(m_base);
        std::fill(chars, chars + m_readableBytes / sizeof(char16_t), u'x');
        std::memcpy(chars, head.utf16(), size_t(head.size()) * sizeof(char16_t));
        mprotect(static_cast<char *>(m_base) + m_readableBytes, m_bytes - m_readableBytes, PROT_NONE);
        m_view = QStringView(chars, qsizetype(total));
    }
    ~GuardedText() { munmap(m_base, m_bytes); }
    QStringView view() const { return m_view; }

private:
    void *m_base;
    size_t m_bytes;
    size_t m_readableBytes;
    QStringView m_view;
};

TEST(TileTextTest, LongLinesAreReadOnlyAsFarAsTheCut)
{
    constexpr qsizetype total = 4'000'000;
    // An empty head leaves 4096 readable 'x' characters followed by pages that fault on access.
    // Excerpt and preview must stop at their 500 and 600 character cuts.
    const GuardedText oneLine(u"", 4096, total);
    EXPECT_EQ(TileText::textExcerpt(oneLine.view(), 5, 500), QString(500, u'x'));
    EXPECT_EQ(TileText::codePreview(oneLine.view()), QString(600, u'x'));
    const GuardedText shortThenLong(u"first\n\nsecond\n", 4096, total);
    // The blank line is dropped. "first", newline, "second", newline make 13 characters, so 487
    // 'x' reach the cap of 500.
    EXPECT_EQ(TileText::textExcerpt(shortThenLong.view(), 5, 500),
              QStringLiteral("first\nsecond\n") + QString(500 - 13, u'x'));
    // codeLines keeps the blank line as an empty string. The head's 14 characters count toward the
    // 600 cap, leaving 586 'x'.
    EXPECT_EQ(TileText::codeLines(shortThenLong.view(), 4),
              (QStringList{QStringLiteral("first"), QString(), QStringLiteral("second"), QString(600 - 14, u'x')}));
}

// Issue 22: a line's indentation was read whole, so a clip of 16 Mi spaces took 56 ms and
// 64 MiB for its excerpt, and more for its code preview.
TEST(TileTextTest, IndentationIsReadOnlyAsFarAsTheCut)
{
    constexpr qsizetype total = 4'000'000;
    constexpr qsizetype readable = 4096;
    // Pads each head with spaces to 4096 characters, so the run of spaces ends only at the
    // protected pages. Reading that indentation to its end would fault.
    const auto spacesAfter = [](const QString &head) { return QString(head + QString(readable - head.size(), u' ')); };
    const GuardedText prose(spacesAfter(QStringLiteral("first\n")), readable, total);
    // "first" and a newline are 6 characters, so 494 spaces complete the 500.
    EXPECT_EQ(TileText::textExcerpt(prose.view(), 5, 500), QStringLiteral("first\n") + QString(494, u' '));
    const GuardedText code(spacesAfter(QStringLiteral("x\n")), readable, total);
    // The unindented "x" line makes the common indent zero, so the spaced line keeps its spaces,
    // 598 of them after the 2 head characters.
    EXPECT_EQ(TileText::codePreview(code.view()), QStringLiteral("x\n") + QString(598, u' '));
}

} // namespace
} // namespace ferrow::test
