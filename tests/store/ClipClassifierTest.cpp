/*
 * Checks ClipClassifier against tables of texts. kind() picks one ClipKind per text, and color(),
 * email() and url() extract values. Long or adversarial inputs must still get the expected kind.
 * Table rows are compared by the kind's raw value, and each is labelled by SCOPED_TRACE with a
 * shortened copy of its text. For a whole clip, the content type decides Image and Files before
 * any text is read, while rich text and absent text go through the text rules.
 */
#include "store/ClipClassifier.h"
#include "store/ClipboardItem.h"

#include <gtest/gtest.h>

using namespace ferrow;

namespace {

// Wrapper over QString::repeated so table rows read as calls; a times of 0 gives an empty string.
QString repeated(const QString &piece, int times)
{
    return piece.repeated(times);
}

// Shortens trace labels: a text over 80 code units keeps its first 77 plus three dots, so a row of
// 5,000 or a million characters prints as 80; shorter texts print whole.
std::string printable(const QString &text)
{
    return text.size() > 80 ? text.left(77).toStdString() + "..." : text.toStdString();
}

} // namespace

// Rows sit close to each rule's edge so that a near miss, such as a three-digit hex without alpha
// being valid but "#123" being Text, shows which rule took the text or let it fall through to
// Text.
TEST(ClipClassifier, KindOfTextFollowsTheFirstMatchingRule)
{
    // A mathematical bold digit is one character but two UTF-16 code units.
    const QString boldOne = QStringLiteral("\U0001D7CF");
    // The 52 letters plus the twelve-unit domain make 64 code units. The assertion guards that
    // count, because the rows below expect this address to be Email and the same address with one
    // more letter in front to be Text.
    const QString address64 = repeated(u"a"_qs, 52) + u"@example.com"_qs;
    ASSERT_EQ(address64.size(), 64);

    // Anonymous row type pairing each text with the kind that kind() must return for it.
    const struct {
        QString text;
        ClipKind kind;
    } rows[] = {
        {u""_qs, ClipKind::Text},
        {u" \n\t \u2028"_qs, ClipKind::Text},
        {u"שלום עולם"_qs, ClipKind::Text},
        {u"Grüße aus München"_qs, ClipKind::Text},
        // Colours
        {u"#6B94FF"_qs, ClipKind::Color},
        {u"  #aB3\n"_qs, ClipKind::Color},
        {u"#123"_qs, ClipKind::Text},
        {u"#12345G"_qs, ClipKind::Text},
        {u"#FF000080"_qs, ClipKind::Color},
        {u"rgb(255, 138, 101)"_qs, ClipKind::Color},
        {u"RGBA(10, 20, 30, 0.5)"_qs, ClipKind::Color},
        {u"rgb(10 20 30 / 50%)"_qs, ClipKind::Color},
        {u"rgb(256, 0, 0)"_qs, ClipKind::Text},
        {u"rgb(100%, 0, 0)"_qs, ClipKind::Text},
        {u"rgb(1, 2)"_qs, ClipKind::Text},
        {u"hsl(10, 20%, 30%)"_qs, ClipKind::Text},
        // E-mail
        {u"MAILTO:Jane.Doe@Example.COM"_qs, ClipKind::Email},
        {u"jane@localhost"_qs, ClipKind::Text},
        {u"jürgen@example.com"_qs, ClipKind::Text},
        {u"דוד@דוגמה.קום"_qs, ClipKind::Text},
        {address64, ClipKind::Email},
        {u"a"_qs + address64, ClipKind::Text},
        // Numbers
        {u"$1,249.00"_qs, ClipKind::Number},
        {u"-12.5"_qs, ClipKind::Number},
        {u"12345%"_qs, ClipKind::Number},
        {u"€ 100"_qs, ClipKind::Number},
        {u"٣٤٥"_qs, ClipKind::Number},
        {u"1,24"_qs, ClipKind::Text},
        {u"12."_qs, ClipKind::Text},
        {u"1 000"_qs, ClipKind::Text},
        {u"1/2"_qs, ClipKind::Text},
        {repeated(u"7"_qs, 32), ClipKind::Number},
        {repeated(u"7"_qs, 33), ClipKind::Text},
        {repeated(boldOne, 32), ClipKind::Number},
        {repeated(boldOne, 33), ClipKind::Text},
        // Links
        {u"www.example.com"_qs, ClipKind::Link},
        {u"example.com"_qs, ClipKind::Text},
        {u"http://localhost:8080/path"_qs, ClipKind::Link},
        {u"https://intranet/"_qs, ClipKind::Text},
        {u"ftp://files.example.com"_qs, ClipKind::Text},
        {u"https://example.com/a b"_qs, ClipKind::Text},
        {u"https://example.com/" + repeated(u"x"_qs, 5000), ClipKind::Text},
        // Code
        {u"let x = 5;"_qs, ClipKind::Code},
        {u"a -> b"_qs, ClipKind::Text},
        {u"SELECT id FROM users"_qs, ClipKind::Text},
        {u"SELECT id FROM users;"_qs, ClipKind::Code},
        {u"import Foundation\nimport SwiftUI\nimport Combine"_qs, ClipKind::Code},
        {u"import Foundation\r\nimport SwiftUI\r\nimport Combine"_qs, ClipKind::Text},
        {u"#include <stdio.h>\n// entry"_qs, ClipKind::Code},
        {u"if x {\n    a()\n    b()\n}"_qs, ClipKind::Code},
        {u"x -> y { }"_qs + repeated(u"a"_qs, 20000), ClipKind::Code},
        {u"x -> y "_qs + repeated(u"a"_qs, 20000) + u" { }"_qs, ClipKind::Text},
        // Declarations and comments after any white space, a word that only starts like a
        // declaration's, and marks right after their word.
        {u"\u00A0let a = 1\n\u00A0let b = 2\n\u00A0let c = 3"_qs, ClipKind::Code},
        {u"\tdef a(x):\n\tdef b(y):\n\tdef c(z):"_qs, ClipKind::Code},
        {u"\f-- note\nlet a = 1"_qs, ClipKind::Code},
        {u"#include<a.h>\n#include<b.h>\n#include<c.h>"_qs, ClipKind::Code},
        {u"letter = 1\nvariable = 2\nconstant = 3"_qs, ClipKind::Text},
        // The sample counts characters, not code units: 12,000 accented letters fit in it.
        {u"x -> y "_qs + repeated(u"e\u0301"_qs, 12000) + u" { }"_qs, ClipKind::Code},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(printable(row.text));
        // Comparing raw string values instead of enum values makes a mismatch print both kind
        // names.
        EXPECT_EQ(ClipKinds::rawValue(ClipClassifier::kind(row.text)).toStdString(),
                  ClipKinds::rawValue(row.kind).toStdString());
    }
}

// The content type is read before the text: an image or file list whose text looks like a colour
// or paths keeps its own kind.
TEST(ClipClassifier, KindOfAClipUsesItsContentTypeFirst)
{
    // Builds an item with only the content type and text set; every other field keeps
    // ClipboardItem's default.
    const auto clip = [](ContentType type, std::optional<QString> text) {
        ClipboardItem item;
        item.contentType = type;
        item.text = std::move(text);
        return item;
    };
    EXPECT_EQ(ClipClassifier::kind(clip(ContentType::Image, u"#fff"_qs)), ClipKind::Image);
    EXPECT_EQ(ClipClassifier::kind(clip(ContentType::FileList, u"/a\n/b"_qs)), ClipKind::Files);
    // The item's own kind() is used here, and for rich text it reads the text, so "#fff" is Color.
    EXPECT_EQ(clip(ContentType::RichText, u"#fff"_qs).kind(), ClipKind::Color);
    // With no text at all, a Text clip still classifies as Text, as the empty string does in the
    // table.
    EXPECT_EQ(clip(ContentType::Text, std::nullopt).kind(), ClipKind::Text);
}

// Expected channels are written as fractions of 255. A three-digit form doubles each digit, so
// "#fA3" becomes FF, AA, 33 and is labelled "#FFAA33".
TEST(ClipClassifier, ExtractsColoursWithTheirLabels)
{
    const struct {
        QString text;
        ClipColor color;
        QString hex;
    } rows[] = {
        {u"#6b94ff"_qs, {0x6B / 255.0, 0x94 / 255.0, 1, 1}, u"#6B94FF"_qs},
        {u"#fA3"_qs, {1, 0xAA / 255.0, 0x33 / 255.0, 1}, u"#FFAA33"_qs},
        {u"#ff000080"_qs, {1, 0, 0, 128 / 255.0}, u"#FF000080"_qs},
        {u"rgba(255, 0, 0, 0.5)"_qs, {1, 0, 0, 0.5}, u"#FF000080"_qs},
        {u"rgb(0 128 255 / 50%)"_qs, {0, 128 / 255.0, 1, 0.5}, u"#0080FF80"_qs},
        {u"rgb(0, 0, 0, 0.9995)"_qs, {0, 0, 0, 0.9995}, u"#000000"_qs},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        const std::optional<ClipColor> found = ClipClassifier::color(row.text);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(*found, row.color);
        // hex() is upper case and adds an alpha byte only when it is not opaque. Alpha 0.5 is
        // 127.5 of 255 and rounds to 80. Alpha 0.9995 gives 254.87, which rounds to FF, so it is
        // dropped and the label is "#000000".
        EXPECT_EQ(found->hex(), row.hex);
    }
    // An alpha above 1 and a non-numeric channel such as nan both make color() return nothing.
    EXPECT_EQ(ClipClassifier::color(u"rgb(255, 255, 255, 1.5)"), std::nullopt);
    EXPECT_EQ(ClipClassifier::color(u"rgb(nan, 0, 0)"), std::nullopt);
    // luminance() gives exactly 1 for opaque white and 0 for opaque black.
    EXPECT_DOUBLE_EQ((ClipColor{1, 1, 1, 1}.luminance()), 1.0);
    EXPECT_DOUBLE_EQ((ClipColor{0, 0, 0, 1}.luminance()), 0.0);
}

TEST(ClipClassifier, ExtractsAddressesAndLinks)
{
    // Surrounding white space and a mailto scheme in any letter case are removed, and the address
    // keeps the case it was written in.
    EXPECT_EQ(ClipClassifier::email(u"  MAILTO:Jane.Doe@Example.COM \n"), u"Jane.Doe@Example.COM"_qs);
    // A bare scheme leaves no address, so the result is empty.
    EXPECT_EQ(ClipClassifier::email(u"mailto:"), std::nullopt);
    // No length limit outside kind().
    const QString longAddress = repeated(u"b"_qs, 100) + u"@example.org"_qs;
    // A 100-letter local part is accepted here, although kind() would call the same text Text.
    EXPECT_EQ(ClipClassifier::email(longAddress), longAddress);

    EXPECT_EQ(ClipClassifier::url(u" www.example.com/path "), QUrl(u"https://www.example.com/path"_qs));
    EXPECT_EQ(ClipClassifier::url(u"HTTP://Example.com/A"), QUrl(u"HTTP://Example.com/A"_qs));
    // localhost with a numeric port is accepted once a scheme is present.
    EXPECT_EQ(ClipClassifier::url(u"https://localhost:8080/x"), QUrl(u"https://localhost:8080/x"_qs));
    // A no-break space inside the host, or a port that is not a number, yields no URL.
    EXPECT_EQ(ClipClassifier::url(u"https://exa\u00A0mple.com"), std::nullopt);
    EXPECT_EQ(ClipClassifier::url(u"https://host:port/"), std::nullopt);
}

// Each row is about a million code units. It starts with something close to a Code, Email or Link
// match and then adds a long run that never completes it, so every row must end as Text.
TEST(ClipClassifier, ClassifiesHostileMegabyteTexts)
{
    // Shapes that make naive patterns backtrack; each must still get its kind.
    const struct {
        QString text;
        ClipKind kind;
    } rows[] = {
        {repeated(u"select "_qs, 150'000) + u";"_qs, ClipKind::Text},
        {u"#include <"_qs + repeated(u"> "_qs, 500'000) + u"x"_qs, ClipKind::Text},
        {u"import a"_qs + repeated(u" "_qs, 1'000'000) + u"x"_qs, ClipKind::Text},
        {repeated(u"a."_qs, 500'000) + u"@b"_qs, ClipKind::Text},
        {u"https://"_qs + repeated(u"a"_qs, 1'000'000), ClipKind::Text},
        {repeated(u"e\u0301"_qs, 500'000) + u"{}"_qs, ClipKind::Text},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(printable(row.text));
        EXPECT_EQ(ClipClassifier::kind(row.text), row.kind);
    }
}

// A run of combining or spacing marks is one cluster with what precedes it however long it is, and no
// rule looks inside it: a megabyte-long run classifies as a short one does.
TEST(ClipClassifier, ALongRunOfMarksClassifiesAsAShortOne)
{
    const struct {
        const char *name;
        QString before;
        QString after;
        ClipKind kind;
    } rows[] = {
        {"letter", u"a"_qs, {}, ClipKind::Text},
        {"query", u"select"_qs, u" x from t;"_qs, ClipKind::Code},
        {"declarations", u"let x"_qs, u" = 1\n    let y = 2\n    let z = 3"_qs, ClipKind::Code},
        {"braces and arrow", u"a"_qs, u"{ b => c }"_qs, ClipKind::Code},
        {"includes", u"#include <a"_qs, u">\n#include <b>\n#include <c>"_qs, ClipKind::Code},
        {"leading comment", {}, u"// note\nlet a = 1;"_qs, ClipKind::Code},
        {"number", u"12"_qs, {}, ClipKind::Text},
        {"address", u"x@y.com"_qs, {}, ClipKind::Text},
    };
    // The three runs are: one combining mark; a mix of combining marks that includes one outside
    // the BMP, which takes two code units; and a spacing mark followed by a combining one.
    const QString marks[] = {u"\u0301"_qs, QStringLiteral("\u0301\u05B8\U0001D167"), QStringLiteral("\u093E\u0301")};
    for (const auto &row : rows) {
        for (const QString &mark : marks) {
            SCOPED_TRACE(row.name);
            // Four copies against 200,000 copies. The long run must give the same kind and the
            // same looksLikeCode answer as the short one.
            const QString shortRun = row.before + mark.repeated(4) + row.after;
            const QString longRun = row.before + mark.repeated(200'000) + row.after;
            EXPECT_EQ(ClipClassifier::kind(shortRun), row.kind);
            EXPECT_EQ(ClipClassifier::kind(longRun), row.kind);
            EXPECT_EQ(ClipClassifier::looksLikeCode(longRun), ClipClassifier::looksLikeCode(shortRun));
        }
    }
}
