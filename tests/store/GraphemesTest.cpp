#include "store/GraphemeText.h"
#include "store/Graphemes.h"

#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

using namespace ferrow;

namespace {

// Reference: segment the whole text.
qsizetype referencePrefixLength(const QString &text, qsizetype count)
{
    if (count == 0)
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype found = 0;
    for (qsizetype p = finder.toNextBoundary(); p > 0; p = finder.toNextBoundary())
        if (++found == count)
            return p;
    return text.size();
}

} // namespace

TEST(Graphemes, PrefixMatchesSegmentingTheWholeText)
{
    const QString thumbsUp = QStringLiteral("\U0001F44D\U0001F3FD"); // with a skin-tone modifier
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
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
        {"Hebrew with points", QStringLiteral("\u05E9\u05B8\u05DC\u05D5\u05B9\u05DD ").repeated(30)},
        // Runs of marks long enough to be condensed, and what must survive condensing.
        {"long runs of one mark", QString(u"a"_qs + QString(200, QChar(0x0301)) + u"b"_qs).repeated(3)},
        {"long runs of mixed marks",
         QString(u"a"_qs + QStringLiteral("\u0301\u05B8\U0001D167\u20DD").repeated(40) + u"bc"_qs).repeated(3)},
        {"runs at the start and after line feeds",
         QString(QString(60, QChar(0x0301)) + u"x\n"_qs + QString(60, QChar(0x0302))).repeated(3) + u"yz"_qs},
        {"emoji joined across a run", QString(thumbsUp + QString(50, QChar(0x0301)) + u"\u200D"_qs + thumbsUp).repeated(4)},
        {"flags after a run", u"a"_qs + QString(50, QChar(0x0301)) + QStringLiteral("\U0001F1E9\U0001F1EA").repeated(20)},
        {"only marks", QString(500, QChar(0x0301))},
    };
    for (const auto &row : rows) {
        // Every small count, so the segmented window ends at every kind of position.
        for (qsizetype count = 0; count <= 300; ++count) {
            SCOPED_TRACE(std::string(row.name) + " / " + std::to_string(count));
            EXPECT_EQ(Graphemes::prefixLength(row.text, count), referencePrefixLength(row.text, count));
        }
        // One text asked again and again goes on from what it found, in any order.
        GraphemeText text(row.text);
        for (const qsizetype count : {7, 3, 150, 300, 0, 64, 1}) {
            SCOPED_TRACE(std::string(row.name) + " / asked again for " + std::to_string(count));
            EXPECT_EQ(text.prefixLength(count), referencePrefixLength(row.text, count));
        }
    }
}
