/*
 * Checks the panel's pure content helpers against fixed inputs. tileContent and tileAccessibleName
 * build a tile's text for each clip kind. SyncBadge::status picks a label and a dot colour,
 * PreviewDetail formats size, character and colour rows, and Palette tints kinds per scheme.
 * KindBadge and the model share one symbol table whose names SymbolIcon must render, and
 * EmptyGridState chooses the empty-grid message. Most tests are table-driven: a local struct array
 * of inputs and expected outputs checked in a loop. The last two use FakeModelFixture so they can
 * query a FakePanelModel for filters, folders and search text.
 */
#include "FakeModelFixture.h"

#include "panel/EmptyGridState.h"
#include "panel/KindBadge.h"
#include "panel/Palette.h"
#include "panel/PreviewDetail.h"
#include "panel/SymbolIcon.h"
#include "panel/SyncBadge.h"
#include "panel/TileContent.h"

namespace ferrow::test {
namespace {

using Stage = Account::Stage;
using State = SyncState::Kind;

// Builds a plain text clip; the kind under test is passed to content separately, so one text clip
// can be read as Link, Color, Number and so on.
ClipboardItem textClip(const QString &text)
{
    return sampleClip(ContentType::Text, text);
}

// Calls tileContent with no folder name and the current UTC time as the reference for the age;
// index defaults to 0, the first grid slot.
TileContent content(const ClipboardItem &item, ClipKind kind, qsizetype index = 0)
{
    return tileContent(item, kind, index, std::nullopt, QDateTime::currentDateTimeUtc());
}

TEST(ContentFunctionsTest, TileContentPerKind)
{
    // Text tiles drop blank lines and keep the first five: from a, blank, b, c, d, e, f, g the
    // result is a to e joined by single newlines.
    EXPECT_EQ(content(textClip(QStringLiteral("a\n\nb\nc\nd\ne\nf\ng")), ClipKind::Text).text,
              QStringLiteral("a\nb\nc\nd\ne"));
    // Text made only of newlines leaves nothing, so the tile text is an empty QString.
    EXPECT_EQ(content(textClip(QStringLiteral("\n\n")), ClipKind::Text).text, QString());
    // Number trims the surrounding spaces and newlines but keeps the grouping comma and decimal
    // point as written.
    EXPECT_EQ(content(textClip(QStringLiteral("  \n 1,234.5\n ")), ClipKind::Number).text, QStringLiteral("1,234.5"));
    // The mailto: scheme is stripped; text with no address falls back to itself unchanged, as the
    // next check shows.
    EXPECT_EQ(content(textClip(QStringLiteral("mailto:ada@example.com")), ClipKind::Email).text,
              QStringLiteral("ada@example.com"));
    EXPECT_EQ(content(textClip(QStringLiteral("no address here")), ClipKind::Email).text,
              QStringLiteral("no address here"));

    const TileContent link = content(textClip(QStringLiteral("https://www.example.com/docs?x=1")), ClipKind::Link);
    EXPECT_EQ(link.linkHost, QStringLiteral("example.com"));
    EXPECT_EQ(link.linkDetail, QStringLiteral("/docs?x=1"));
    // Without a URL, both host and detail fall back to the whole text.
    const TileContent noUrl = content(textClip(QStringLiteral("just words")), ClipKind::Link);
    EXPECT_EQ(noUrl.linkHost, QStringLiteral("just words"));
    EXPECT_EQ(noUrl.linkDetail, QStringLiteral("just words"));
    // A look-alike host shows in its encoded form.
    EXPECT_EQ(content(textClip(QStringLiteral("https://www.еxample.com/")), ClipKind::Link).linkHost,
              QStringLiteral("xn--xample-2of.com"));

    // Code keeps leading indentation, turns an empty line into a single space and stops after four
    // lines: a(), blank, b;, c, d, e gives a(), space, b;, c.
    EXPECT_EQ(content(textClip(QStringLiteral("a()\n\n  b;\nc\nd\ne")), ClipKind::Code).codeLines,
              QStringList({QStringLiteral("a()"), QStringLiteral(" "), QStringLiteral("  b;"), QStringLiteral("c")}));

    // The hex is upper-cased; darkColorLabel is set for this light yellow and clear for the orange
    // #FF8000.
    const TileContent yellow = content(textClip(QStringLiteral("#ffee00")), ClipKind::Color);
    EXPECT_EQ(yellow.colorHex, QStringLiteral("#FFEE00"));
    EXPECT_TRUE(yellow.darkColorLabel);
    EXPECT_FALSE(content(textClip(QStringLiteral("#FF8000")), ClipKind::Color).darkColorLabel);
    // An eight-digit hex carrying an alpha byte keeps all eight digits, and this navy clears
    // darkColorLabel.
    const TileContent navy = content(textClip(QStringLiteral("#00008080")), ClipKind::Color);
    EXPECT_EQ(navy.colorHex, QStringLiteral("#00008080"));
    EXPECT_FALSE(navy.darkColorLabel);
    // Text that parses as no colour leaves color empty.
    EXPECT_FALSE(content(textClip(QStringLiteral("no colour")), ClipKind::Color).color.has_value());
}

TEST(ContentFunctionsTest, FileTilesAndHeaderAndFooter)
{
    // One file-list clip is reused with filePaths swapped per case. No paths gives the fallback
    // name Files and no icon path. One path gives its file name. With a trailing slash the name is
    // still the last folder, b, and the two further paths show as +2 more.
    ClipboardItem files = sampleClip(ContentType::FileList, QStringLiteral("x"));
    const struct {
        QStringList paths;
        QString name;
        QString more;
        bool icon;
    } cases[] = {
        {{}, QStringLiteral("Files"), QString(), false},
        {{QStringLiteral("/a/report.pdf")}, QStringLiteral("report.pdf"), QString(), true},
        {{QStringLiteral("/a/b/"), QStringLiteral("/c"), QStringLiteral("/d")}, QStringLiteral("b"),
         QStringLiteral("+2 more"), true},
    };
    for (const auto &c : cases) {
        files.filePaths = c.paths;
        const TileContent shown = content(files, ClipKind::Files);
        EXPECT_EQ(shown.fileName, c.name);
        EXPECT_EQ(shown.moreFiles, c.more);
        EXPECT_EQ(shown.firstFilePath.has_value(), c.icon);
    }

    ClipboardItem item = textClip(QStringLiteral("x"));
    // The quick-paste hint is Ctrl plus index + 1 for the first nine slots: index 0 gives Ctrl+1,
    // 8 gives Ctrl+9, and 9 gives no hint.
    EXPECT_EQ(content(item, ClipKind::Text, 0).quickPasteHint, QStringLiteral("Ctrl+1"));
    EXPECT_EQ(content(item, ClipKind::Text, 8).quickPasteHint, QStringLiteral("Ctrl+9"));
    EXPECT_EQ(content(item, ClipKind::Text, 9).quickPasteHint, QString());
    // Clearing the source app and backdating the clip five minutes lets the footer be checked: age
    // reads 5m, there is no app name, and the passed folder name shows as given.
    item.sourceAppName.reset();
    item.createdAt = Timestamp::now() - std::chrono::minutes(5);
    const TileContent footer = tileContent(item, ClipKind::Text, 0, QStringLiteral("Work"),
                                           QDateTime::currentDateTimeUtc());
    EXPECT_EQ(footer.age, QStringLiteral("5m"));
    EXPECT_FALSE(footer.appName.has_value());
    EXPECT_EQ(footer.folderName, QStringLiteral("Work"));
    // The accessible name prefixes the text with the kind's label, even for a Link clip whose text
    // is no URL.
    EXPECT_EQ(tileAccessibleName(textClip(QStringLiteral("hello")), ClipKind::Link), QStringLiteral("Link: hello"));
}

TEST(ContentFunctionsTest, SyncBadgeStatus)
{
    // Palette{true} is the dark scheme, as in the tint test below; the neutral dot colours come
    // from it.
    const Palette palette{true};
    // The account stage wins over the sync state: signed out gives Local only even while syncing,
    // and a needed passphrase gives Locked. Once ready, the state decides. For idle, live picks
    // Live over Synced, while a signed-out or failed sync state ignores live.
    const struct {
        Stage stage;
        State state;
        bool live;
        const char *label;
        QColor dot;
    } cases[] = {
        {Stage::signedOut, State::syncing, true, "Local only", palette.textTertiary()},
        {Stage::needsPassphrase, State::idle, true, "Locked", StatusColors::amber()},
        {Stage::ready, State::idle, true, "Live", StatusColors::green()},
        {Stage::ready, State::idle, false, "Synced", palette.accent()},
        {Stage::ready, State::syncing, false, "Syncing", StatusColors::amber()},
        {Stage::ready, State::signedOut, true, "Local only", palette.textTertiary()},
        {Stage::ready, State::failed, true, "Sync error", StatusColors::red()},
    };
    for (const auto &c : cases) {
        const SyncBadge::Status status = SyncBadge::status(c.stage, c.state, c.live, palette);
        EXPECT_EQ(status.label, QLatin1String(c.label));
        // The label is streamed so that a failing colour check names its case.
        EXPECT_EQ(status.dot, c.dot) << c.label;
    }
}

TEST(ContentFunctionsTest, PreviewDetailAndColourRows)
{
    // Each case sets byteSize to the UTF-8 length and checks the detail line. Characters count
    // grapheme clusters: CR LF counts as one, and é with a toned thumbs-up is two characters over
    // ten bytes. A line count appears for a\n, which reads as 2 lines.
    const struct {
        QString text;
        const char *detail;
    } cases[] = {
        {QStringLiteral("a"), "1 byte · 1 characters"},
        {QStringLiteral("a\n"), "2 bytes · 2 characters · 2 lines"},
        {QStringLiteral("a\r\nb"), "4 bytes · 3 characters"},
        {QStringLiteral("é👍🏽"), "10 bytes · 2 characters"},
    };
    for (const auto &c : cases) {
        ClipboardItem item = textClip(c.text);
        item.byteSize = c.text.toUtf8().size();
        EXPECT_EQ(PreviewDetail::detail(item), QString::fromUtf8(c.detail));
    }
    ClipboardItem rich = textClip(QStringLiteral("x\ny"));
    rich.contentType = ContentType::RichText;
    rich.byteSize = 184'320;
    // Rich text shows size in KB of 1000 bytes: 184,320 bytes reads 184 KB, then characters and
    // lines as for text.
    EXPECT_EQ(PreviewDetail::detail(rich), QStringLiteral("184 KB · 3 characters · 2 lines"));
    // Images and file lists show only the size (2000 bytes reads 2 KB), with no character or line
    // counts even though the text has two lines.
    for (ContentType type : {ContentType::Image, ContentType::FileList}) {
        ClipboardItem other = textClip(QStringLiteral("a\nb"));
        other.contentType = type;
        other.byteSize = 2000;
        EXPECT_EQ(PreviewDetail::detail(other), QStringLiteral("2 KB"));
    }

    using Rows = QList<std::pair<QString, QString>>;
    // HEX and RGB come from the ClipColor (a green of 128/255 reads 128), while COPIED AS is the
    // copied text with its spaces and newline trimmed.
    EXPECT_EQ(PreviewDetail::colorRows(ClipColor{1, 128 / 255.0, 0, 1}, QStringLiteral(" #FF8000\n")),
              Rows({{QStringLiteral("HEX"), QStringLiteral("#FF8000")},
                    {QStringLiteral("RGB"), QStringLiteral("255, 128, 0")},
                    {QStringLiteral("COPIED AS"), QStringLiteral("#FF8000")}}));
    // With alpha below 1 the third row is ALPHA, formatted with two decimals.
    EXPECT_EQ(PreviewDetail::colorRows(ClipColor{0, 0, 0, 0.5}, QStringLiteral("x"))[2],
              std::pair(QStringLiteral("ALPHA"), QStringLiteral("0.50")));
}

TEST(ContentFunctionsTest, KindTintsFollowTheSchemeExceptText)
{
    const Palette dark{true};
    const Palette light{false};
    // Text uses the secondary text colour in both schemes; each other kind has a tint that differs
    // between dark and light and from that secondary colour.
    for (ClipKind kind : ClipKinds::allCases) {
        if (kind == ClipKind::Text) {
            EXPECT_EQ(dark.tint(kind), dark.textSecondary());
            EXPECT_EQ(light.tint(kind), light.textSecondary());
        } else {
            EXPECT_NE(dark.tint(kind), light.tint(kind)) << KindBadge::label(kind).toStdString();
            EXPECT_NE(dark.tint(kind), dark.textSecondary());
        }
    }
}

class SymbolCoverageTest : public FakeModelFixture {};

TEST_F(SymbolCoverageTest, EverySymbolThePanelNamesIsBundled)
{
    // Collects every symbol name the panel can ask for: fixed names, one per built-in filter, a
    // folder filter and each kind's badge symbol.
    const PanelModel &env = model;
    QStringList names{QStringLiteral("doc.on.clipboard"), QStringLiteral("square.on.square.fill"),
                      QStringLiteral("xmark"), QStringLiteral("xmark.circle.fill"), QStringLiteral("pin.fill"),
                      QStringLiteral("rectangle.stack.fill"), QStringLiteral("chevron.down"),
                      QStringLiteral("checkmark"), QStringLiteral("trash"), QStringLiteral("magnifyingglass"),
                      QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("arrow.up.right.square"),
                      QStringLiteral("photo")};
    for (const PanelFilter &filter : PanelFilter::builtIn())
        names << env.symbol(filter);
    names << env.symbol(PanelFilter::folder(QStringLiteral("x")));
    for (ClipKind kind : ClipKinds::allCases) {
        // One table for badges, empty states and filter chips.
        EXPECT_EQ(KindBadge::symbol(kind), env.symbol(PanelFilter::kind(kind)));
        names << KindBadge::symbol(kind);
    }
    for (const QString &name : names) {
        // Each name is rendered at size 12, regular weight, in red at scale 2; a null image fails
        // with the name.
        const QImage image = SymbolIcon::image(name, 12, SymbolIcon::Weight::regular, Qt::red, 2);
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        // Tinted: some pixel carries the colour.
        bool tinted = false;
        // The scan stops at the first pixel that is mostly opaque and strongly red.
        for (int y = 0; y < image.height() && !tinted; ++y)
            for (int x = 0; x < image.width() && !tinted; ++x)
                tinted = image.pixelColor(x, y).alpha() > 200 && image.pixelColor(x, y).red() > 200;
        EXPECT_TRUE(tinted) << name.toStdString();
    }
}

class EmptyGridStateTest : public FakeModelFixture {};

TEST_F(EmptyGridStateTest, MessageFollowsTheFirstRuleThatApplies)
{
    // env refers to the fixture's FakePanelModel, so the message reads the same filter and search
    // text the loop sets.
    FakePanelModel &env = model;
    Folder work;
    work.id = QStringLiteral("work-id");
    work.name = QStringLiteral("Work Stuff");
    // One folder lets a folder filter resolve to Work Stuff, which the message shows in lower
    // case.
    model.setFolders({work});
    using M = EmptyGridState::Message;
    // Rules in order: a non-blank search gives No matches, naming the filter (nothing for All, the
    // kind's plural or the folder name) and quoting the search as typed, spaces included. A search
    // of only spaces falls through to the filter's own empty message.
    const struct {
        PanelFilter filter;
        QString search;
        M expected;
    } cases[] = {
        {PanelFilter::all(), QStringLiteral(" a b "),
         {QStringLiteral("magnifyingglass"), QStringLiteral("No matches"), QStringLiteral("Nothing matches “ a b ”.")}},
        {PanelFilter::kind(ClipKind::Link), QStringLiteral("zz"),
         {QStringLiteral("magnifyingglass"), QStringLiteral("No matches"), QStringLiteral("No links matches “zz”.")}},
        {PanelFilter::folder(work.id), QStringLiteral("zz"),
         {QStringLiteral("magnifyingglass"), QStringLiteral("No matches"),
          QStringLiteral("No work stuff matches “zz”.")}},
        {PanelFilter::folder(work.id), QStringLiteral("   "),
         {QStringLiteral("rectangle.stack"), QStringLiteral("This pinboard is empty"),
          QStringLiteral("Right-click any clip and choose Move to Pinboard.")}},
        {PanelFilter::pinned(), QString(),
         {QStringLiteral("pin"), QStringLiteral("No pinned clips"), QStringLiteral("Press Ctrl+P on a clip to keep it here.")}},
        {PanelFilter::all(), QString(),
         {QStringLiteral("doc.on.clipboard"), QStringLiteral("Nothing copied yet"),
          QStringLiteral("Copy anything and it shows up here.")}},
        {PanelFilter::kind(ClipKind::Image), QString(),
         {QStringLiteral("photo"), QStringLiteral("No images yet"),
          QStringLiteral("They appear here as soon as you copy one.")}},
    };
    for (const auto &c : cases) {
        env.setFilter(c.filter);
        env.setSearchText(c.search);
        EXPECT_EQ(EmptyGridState::message(env), c.expected) << c.expected.detail.toStdString();
    }
}

} // namespace
} // namespace ferrow::test
