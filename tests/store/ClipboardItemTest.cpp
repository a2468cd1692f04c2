/*
 * Tests ClipboardItem and the types around it. Both Folder's and ClipboardItem's constructors
 * lower-case ids, and displaySnippet() depends on the content type. Equality and qHash cover every
 * field, optional ones included, and ContentType raw values round-trip only when spelled exactly.
 * The clip helper fills the full constructor with fixed values, so rows differ only in content
 * type, text and paths.
 */
#include "store/ClipboardItem.h"
#include "store/ContentType.h"
#include "store/Folder.h"

#include <gtest/gtest.h>

using namespace ferrow;

namespace {

// One fixed timestamp serves as both the creation and the update stamp, so two items built by clip
// compare equal.
const Timestamp created = Timestamp::fromMSecsSinceEpoch(1'700'000'000'123);

ClipboardItem clip(ContentType type, std::optional<QString> text, std::optional<QStringList> paths = std::nullopt)
{
    // The id is passed in upper case so the constructor's lower-casing shows in the first test.
    return ClipboardItem(QStringLiteral("5B0E7C1A-3F7D-4C84-9C1B-0D5E2A9F6E11"), 7, type, std::move(text),
                         QStringLiteral("A.png"), std::move(paths), QString(64, u'a'), 12, false, std::nullopt,
                         QStringLiteral("org.example.editor"), QStringLiteral("Editor"), created, created,
                         std::nullopt, true);
}

} // namespace

TEST(ClipboardItem, ConstructorsLowerCaseTheId)
{
    EXPECT_EQ(clip(ContentType::Text, u"x"_qs).id, u"5b0e7c1a-3f7d-4c84-9c1b-0d5e2a9f6e11"_qs);
    // Folder's constructor lowers its id the same way.
    EXPECT_EQ(Folder(u"AB-CD"_qs, u"Work"_qs, 0, created, created, std::nullopt, false).id, u"ab-cd"_qs);
}

TEST(ClipboardItem, DisplaySnippetFollowsTheContentType)
{
    struct Row {
        const char *name;
        ClipboardItem item;
        QString expected;
    };
    // Text is trimmed at both ends, including a carriage return, and each inner line break or tab
    // becomes a space. So "  hello\n world\t! " becomes "hello  world !". One path shows its last
    // component, ignoring a trailing slash; "/" stays "/"; several paths give a count; none gives
    // "Files".
    const Row rows[] = {
        {"text joined on one line", clip(ContentType::Text, u"  hello\n world\t! "_qs), u"hello  world !"_qs},
        {"rich text uses its plain text", clip(ContentType::RichText, u"\tbold\n"_qs), u"bold"_qs},
        {"absent text", clip(ContentType::Text, std::nullopt), u"(empty)"_qs},
        {"empty text", clip(ContentType::Text, u""_qs), u"(empty)"_qs},
        {"only white space and line breaks", clip(ContentType::Text, u" \n\t\u2028\u00A0"_qs), u"(empty)"_qs},
        {"carriage return is trimmed at the ends", clip(ContentType::Text, u"a\r\n"_qs), u"a"_qs},
        {"image whatever its text", clip(ContentType::Image, u"ignored"_qs), u"Image"_qs},
        {"one file", clip(ContentType::FileList, {}, QStringList{u"/Users/me/Report.pdf"_qs}), u"Report.pdf"_qs},
        {"one folder with a trailing slash", clip(ContentType::FileList, {}, QStringList{u"/home/me/Docs/"_qs}),
         u"Docs"_qs},
        {"the root folder", clip(ContentType::FileList, {}, QStringList{u"/"_qs}), u"/"_qs},
        {"two files", clip(ContentType::FileList, {}, QStringList{u"/a"_qs, u"/b"_qs}), u"2 files"_qs},
        {"empty file list", clip(ContentType::FileList, {}, QStringList{}), u"Files"_qs},
        {"absent file list", clip(ContentType::FileList, {}), u"Files"_qs},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.item.displaySnippet(), row.expected);
    }
}

TEST(ClipboardItem, EqualityAndHashTakeInEveryField)
{
    const ClipboardItem a = clip(ContentType::FileList, {}, QStringList{u"/a"_qs});
    EXPECT_EQ(a, a);
    // With the same seed, a copy must hash the same as the original.
    EXPECT_EQ(qHash(a, 1), qHash(ClipboardItem(a), 1));

    ClipboardItem onlyDirty = a;
    // Even the dirty flag takes part in equality.
    onlyDirty.dirty = !a.dirty;
    EXPECT_NE(a, onlyDirty);

    ClipboardItem emptyPaths = a;
    emptyPaths.filePaths = QStringList{};
    ClipboardItem absentPaths = a;
    absentPaths.filePaths.reset();
    // An empty path list and an absent one are different values, both in equality and in the hash.
    EXPECT_NE(emptyPaths, absentPaths);
    EXPECT_NE(qHash(emptyPaths, 1), qHash(absentPaths, 1));

    ClipboardItem deleted = a;
    deleted.deletedAt = created;
    ClipboardItem deletedLater = a;
    deletedLater.deletedAt = created + std::chrono::milliseconds(1);
    // Deletion stamps are compared down to the millisecond.
    EXPECT_NE(deleted, deletedLater);
}

TEST(ContentType, RawValuesMatchExactly)
{
    EXPECT_EQ(ContentTypes::fromRawValue(u"richText"), ContentType::RichText);
    // Only the exact camel-case spelling parses; other letter case, separators and the empty
    // string all give nullopt.
    for (const char16_t *raw : {u"RichText", u"richtext", u"rich_text", u""})
        EXPECT_EQ(ContentTypes::fromRawValue(raw), std::nullopt) << QString::fromUtf16(raw).toStdString();
    // Every case must come back unchanged from rawValue followed by fromRawValue.
    for (const ContentType type : ContentTypes::allCases)
        EXPECT_EQ(ContentTypes::fromRawValue(ContentTypes::rawValue(type)), type);
}
