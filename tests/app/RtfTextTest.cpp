/*
 * Checks that RtfText::plainText extracts the visible text of RTF bytes. An empty optional means
 * the input was refused as not RTF. A table covers groups, escapes, code-page bytes, Unicode words
 * and malformed input, with the expected text for each row. Separate tests cover refused inputs,
 * 200000 nested groups, and 5000 rounds of seeded random edits that must neither fail nor yield
 * text longer than the input.
 */
#include "app/RtfText.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace ferrow;

TEST(RtfText, ReadsTheVisibleText)
{
    struct Row {
        const char *name;
        QByteArray rtf;
        QString text;
    };
    const Row rows[] = {
        {"plain words", "{\\rtf1\\ansi Hello world}", "Hello world"},
        {"tables are hidden",
         "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl\\f0\\fswiss Helvetica;}{\\colortbl;\\red255\\green0\\blue0;}"
         "\\f0\\fs24 \\cf1 Red}",
         "Red"},
        {"paragraphs and tabs", "{\\rtf1 one\\par two\\tab three\\line four}", "one\ntwo\tthree\nfour"},
        {"escaped braces and backslash", "{\\rtf1 a\\{b\\}c\\\\d}", "a{b}c\\d"},
        {"code page bytes", "{\\rtf1 gr\\'fc\\'dfe \\'80}", QString::fromUtf8("grüße €")},
        {"unicode with fallback", "{\\rtf1\\uc1 caf\\u233?}", QString::fromUtf8("café")},
        {"negative unicode word", "{\\rtf1 \\u-3913?}", QString(QChar(char16_t(65536 - 3913)))},
        {"surrogate pair", "{\\rtf1\\uc1 \\u-10179?\\u-8704?}", QString::fromUtf8("😀")},
        {"unknown optional destination", "{\\rtf1 {\\*\\generator Writer;}kept}", "kept"},
        {"picture data is dropped", "{\\rtf1 a{\\pict\\pngblip 89504e47}b}", "ab"},
        {"line breaks in the source mean nothing", "{\\rtf1 a\r\nb}", "ab"},
        {"leading white space before the header", "  \n{\\rtf1 x}", "x"},
        // Bad input from other programs: read what can be read, never fail.
        {"unbalanced open braces", "{\\rtf1 {{{ still", " still"},
        {"too many closing braces", "{\\rtf1 a}}}b", "ab"},
        {"cut-off escape", "{\\rtf1 a\\'4", "a\x04"},
        {"cut-off control word", "{\\rtf1 a\\", "a"},
        {"absurd number", "{\\rtf1 \\fs99999999999999999999 x}", "x"},
        {"absurd unicode skip", "{\\rtf1\\uc999999999 \\u233 abc}", QString::fromUtf8("é")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Every row is readable RTF, so each must give a value, even the broken ones.
        const auto text = RtfText::plainText(row.rtf);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, row.text);
    }
}

TEST(RtfText, RefusesWhatIsNotRtf)
{
    // Empty bytes, plain text, a cut-off header and a PNG signature must all be refused.
    for (const QByteArray &bytes : {QByteArray(), QByteArray("plain text"), QByteArray("{\\rt"),
                                    QByteArray("\x89PNG\r\n", 6)}) {
        SCOPED_TRACE(bytes.constData());
        EXPECT_FALSE(RtfText::plainText(bytes).has_value());
    }
}

TEST(RtfText, SurvivesDeepNesting)
{
    // 200000 groups opened and closed around "x", followed by "y" in the outer group; both letters
    // must survive.
    const QByteArray deep = "{\\rtf1 " + QByteArray(200000, '{') + "x" + QByteArray(200000, '}') + "y}";
    const auto text = RtfText::plainText(deep);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, "xy");
}

TEST(RtfText, SurvivesMutatedDocuments)
{
    // Random byte edits of a realistic document: every result must be read (or refused)
    // without a crash, and the text can never be longer than the input.
    const QByteArray seed = "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl\\f0\\fswiss Helvetica;}{\\colortbl;\\red0\\green0\\blue0;}"
                            "\\uc1\\f0\\fs24 Caf\\'e9 \\u8364? {\\b bold}\\par next\\tab line{\\*\\x hidden}}";
    // RTF-significant characters; sizeof − 1 leaves out the terminating NUL.
    const char alphabet[] = "{}\\'*u0123456789abcdef -?;\n";
    // A fixed seed makes every round repeatable, so a failing document can be rebuilt.
    QRandomGenerator random(1234);
    for (int round = 0; round < 5000; ++round) {
        QByteArray doc = seed;
        // One to eight edits per round.
        const int edits = 1 + int(random.bounded(8));
        for (int e = 0; e < edits; ++e) {
            // The seed is far longer than the at most 32 bytes eight removals can take, so the
            // size is never zero here.
            const int at = int(random.bounded(int(doc.size())));
            const char ch = alphabet[random.bounded(int(sizeof(alphabet) - 1))];
            switch (random.bounded(3)) {
            case 0: doc[at] = ch; break;
            case 1: doc.insert(at, ch); break;
            // Removes one to four bytes; a removal running past the end is cut short by
            // QByteArray.
            default: doc.remove(at, 1 + int(random.bounded(4)));
            }
        }
        const auto text = RtfText::plainText(doc);
        if (text) {
            // Text length in QChars against the document's byte length; the failing document is
            // printed.
            ASSERT_LE(text->size(), doc.size()) << doc.constData();
        }
    }
}
