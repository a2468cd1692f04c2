#include "fixtures/FuzzFixture.h"

#include "store/GraphemeText.h"
#include "store/Graphemes.h"
#include "support/GraphemeBreaks.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ferrow;
using ferrow::test::fuzzFixture;

namespace {

// Reference: the boundaries of the whole text, segmented in one go.
QList<qsizetype> referenceBoundaries(QStringView text)
{
    QList<qsizetype> found;
    GraphemeBreaks breaks(text);
    for (qsizetype at = breaks.next(); at > 0; at = breaks.next())
        found.append(at);
    return found;
}

qsizetype referencePrefixLength(const QList<qsizetype> &boundaries, qsizetype textSize, qsizetype count)
{
    if (count == 0)
        return 0;
    return count <= boundaries.size() ? boundaries[count - 1] : textSize;
}

const QString thumbsUp = QStringLiteral("\U0001F44D\U0001F3FD"); // with a skin-tone modifier
const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");

} // namespace

TEST(Graphemes, PrefixMatchesSegmentingTheWholeText)
{
    const struct {
        const char *name;
        QString text;
    } rows[] = {
        {"ascii", u"abcdefghij"_qs.repeated(20)},
        {"long clusters", QString(u"a"_qs + QString(100, QChar(0x0301))).repeated(10)},
        {"modifier pairs", thumbsUp.repeated(50)},
        {"modifier pairs cut in halves", u"a"_qs + thumbsUp.repeated(50)},
        {"joined emoji", family.repeated(30)},
        {"carriage return and line feed", u"x\r\n"_qs.repeated(60)},
        {"flags", QStringLiteral("\U0001F1E9\U0001F1EA").repeated(40)},
        {"Latin with marks after controls, a soft hyphen and line ends",
         QStringLiteral("\u0001\u0301a\u0301\u0302\u00AD\u0301\r\n\u0301\u00A9\u0301\u007F\u0300 b\n\r").repeated(20)},
        {"Hebrew with points", QStringLiteral("\u05E9\u05B8\u05DC\u05D5\u05B9\u05DD ").repeated(30)},
        // Runs of marks long enough to be condensed, and what must survive condensing.
        {"long runs of one mark", QString(u"a"_qs + QString(200, QChar(0x0301)) + u"b"_qs).repeated(3)},
        {"long runs of mixed marks",
         QString(u"a"_qs + QStringLiteral("\u0301\u05B8\U0001D167\u20DD").repeated(40) + u"bc"_qs).repeated(3)},
        {"runs at the start and after line feeds",
         QString(QString(60, QChar(0x0301)) + u"x\n"_qs + QString(60, QChar(0x0302))).repeated(3) + u"yz"_qs},
        {"emoji joined across a run", QString(thumbsUp + QString(50, QChar(0x0301)) + u"\u200D"_qs + thumbsUp).repeated(4)},
        {"emoji not joined across a run holding a spacing mark",
         QString(thumbsUp + QStringLiteral("\u0301\u093E").repeated(30) + u"\u200D"_qs + thumbsUp).repeated(4)},
        {"flags after a run", u"a"_qs + QString(50, QChar(0x0301)) + QStringLiteral("\U0001F1E9\U0001F1EA").repeated(20)},
        {"only marks", QString(500, QChar(0x0301))},
        {"long runs of spacing marks", QString(u"\u0915"_qs + QString(100, QChar(0x093E)) + u"\u0916"_qs).repeated(3)},
        // Found by fuzzing (issue 15): NULs after a run of marks were read as more marks, and a
        // letter among emoji made the segmenter split every surrogate pair.
        {"NULs after a long run, then marks", fuzzFixture("grapheme-nul-run-minus-one")},
        {"NULs after a long run, then a letter", fuzzFixture("grapheme-nul-run-overcount")},
        {"NULs after a mark outside the BMP", fuzzFixture("grapheme-supplementary-mark-nul")},
        {"emoji beside a Devanagari letter", fuzzFixture("withheld-emoji-devanagari")},
        {"emoji beside Thai and Khmer", QStringLiteral("\U0001F600\u0E44\u0E17\u0E22\U0001F1E9\U0001F1EA\u1781\u17D2\u1798").repeated(30)},
    };
    for (const auto &row : rows) {
        const QList<qsizetype> boundaries = referenceBoundaries(row.text);
        // Every small count, so the segmented window ends at every kind of position.
        for (qsizetype count = 0; count <= 300; ++count) {
            SCOPED_TRACE(std::string(row.name) + " / " + std::to_string(count));
            EXPECT_EQ(GraphemeText(row.text).prefixLength(count), referencePrefixLength(boundaries, row.text.size(), count));
        }
        // One text asked again and again goes on from what it found, in any order.
        GraphemeText text(row.text);
        for (const qsizetype count : {7, 3, 150, 300, 0, 64, 1}) {
            SCOPED_TRACE(std::string(row.name) + " / asked again for " + std::to_string(count));
            EXPECT_EQ(text.prefixLength(count), referencePrefixLength(boundaries, row.text.size(), count));
        }
    }
}

// An excerpt of n characters holds at most n clusters and n * 16 code units, ends on a
// cluster boundary (inside a cluster only when the first one alone is longer than that, and
// then never between the halves of a surrogate pair), and keeps every character it has room for.
TEST(Graphemes, ExcerptsAreBoundedInCharactersAndCodeUnits)
{
    constexpr qsizetype clip = 8 * 1024 * 1024; // 16 MiB, the capture limit
    const struct {
        const char *name;
        QString text;
    } rows[] = {
        {"plain lines", u"line of text\r\n"_qs.repeated(100)},
        {"joined emoji", family.repeated(600)},
        {"emoji beside a Devanagari letter", fuzzFixture("withheld-emoji-devanagari")},
        {"20,000 NULs after a run of marks", fuzzFixture("excerpt-over-cap-20k-nul")},
        {"NULs after a long run", fuzzFixture("grapheme-nul-run-minus-one")},
        // One cluster of 16 MiB, each of a kind the rules never break.
        {"one base and combining marks", u'a' + QString(clip - 1, QChar(0x0301))},
        {"one base and spacing marks", QChar(0x0915) + QString(clip - 1, QChar(0x093E))},
        {"leading Hangul jamo", QString(clip, QChar(0x1100))},
        {"prepended characters", QString(clip - 1, QChar(0x0600)) + u'x'},
        {"emoji joined without end", QStringLiteral("\U0001F468\u200D").repeated(clip / 3) + QStringLiteral("\U0001F468")},
    };
    for (const auto &row : rows) {
        const QList<qsizetype> boundaries = referenceBoundaries(row.text);
        for (const qsizetype count : {1, 7, 64, 500}) {
            SCOPED_TRACE(std::string(row.name) + " / " + std::to_string(count));
            const qsizetype cap = count * Graphemes::maxUnitsPerCharacter;
            const QStringView excerpt = Graphemes::prefix(row.text, count);
            EXPECT_LE(excerpt.size(), cap);
            EXPECT_TRUE(row.text.startsWith(excerpt));
            EXPECT_LE(GraphemeBreaks::count(excerpt), count);
            EXPECT_TRUE(excerpt.isValidUtf16());
            const qsizetype whole = referencePrefixLength(boundaries, row.text.size(), count);
            if (whole <= cap)
                EXPECT_EQ(excerpt.size(), whole);
            else if (boundaries.first() <= cap)
                EXPECT_TRUE(boundaries.contains(excerpt.size())) << excerpt.size();
            else
                EXPECT_GE(excerpt.size(), cap - 1);
        }
    }
}
