#include "QStringPrinting.h"

#include "fixtures/FuzzFixture.h"
#include "panel/TextFit.h"
#include "support/GraphemeBreaks.h"

namespace ferrow::test {
namespace {

const QChar ellipsis(0x2026);

QList<qsizetype> boundaries(const QString &text)
{
    QList<qsizetype> found{0};
    GraphemeBreaks breaks(text);
    for (qsizetype at = breaks.next(); at > 0; at = breaks.next())
        found.append(at);
    return found;
}

// Issue 15: the end cut fell inside a cluster (an accent dropped, a joined emoji drawn as
// another one) and the middle cut made lone surrogates.
TEST(TextFitTest, CutsFallBetweenCharacters)
{
    const struct {
        const char *name;
        QString text;
    } rows[] = {
        {"letters with an accent", fuzzFixture("elide-splits-cluster")},
        {"letters and emoji", fuzzFixture("elide-middle-lone-surrogate")},
        {"joined emoji", QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467 ").repeated(12)},
        {"emoji beside a Devanagari letter", fuzzFixture("withheld-emoji-devanagari").right(81)},
    };
    QFont font;
    font.setPixelSize(13);
    for (const auto &row : rows) {
        const QList<qsizetype> cuts = boundaries(row.text);
        for (const bool middle : {false, true}) {
            const TextFit::Style style{font, Qt::black, 1, 0, 1, middle};
            for (double width = 10; width < 400; width += 7) {
                SCOPED_TRACE(std::string(row.name) + (middle ? " / middle / " : " / end / ") + std::to_string(width));
                const QString shown = TextFit::shownText(row.text, width, style);
                EXPECT_TRUE(shown.isValidUtf16());
                const qsizetype at = shown.indexOf(ellipsis);
                if (at < 0) {
                    EXPECT_EQ(shown, row.text);
                    continue;
                }
                const QString head = shown.left(at);
                const QString tail = shown.mid(at + 1);
                EXPECT_TRUE(row.text.startsWith(head) && cuts.contains(head.size())) << head.size();
                EXPECT_TRUE(row.text.endsWith(tail) && cuts.contains(row.text.size() - tail.size())) << tail.size();
            }
        }
    }
}

// A label of megabytes was laid out whole (over a second on the painting thread) and, when it
// was one cluster of stacked marks, drawn whole.
TEST(TextFitTest, ALabelIsCutToWhatItsLinesCanShowBeforeLayout)
{
    constexpr qsizetype clip = 8 * 1024 * 1024;
    const QString texts[] = {
        u'a' + QString(clip - 1, QChar(0x0301)),
        QString(clip, QChar(0x1100)),
        QString(clip, u'x'),
    };
    QFont font;
    font.setPixelSize(13);
    const TextFit::Style style{font, Qt::black, 4};
    for (const QString &text : texts) {
        const QString shown = TextFit::shownText(text, 300, style);
        EXPECT_LE(shown.size(), 4 * 512 + 1);
        EXPECT_TRUE(shown.endsWith(ellipsis));
        EXPECT_TRUE(shown.isValidUtf16());
    }
}

} // namespace
} // namespace ferrow::test
