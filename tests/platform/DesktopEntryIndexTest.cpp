/*
 * Tests DesktopEntryIndex on desktop files written to a temporary user folder and system folder.
 * It covers folder precedence and which entries are loaded, ids formed from subfolders, matching a
 * window's application id, class and instance to an entry, and refusing path-like ids. SetUp
 * writes the same six files and loads a fresh index before each test.
 */
#include "platform/DesktopEntryIndex.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace ferrow;

namespace {

// Creates the parent folders first, since the fixture nests files several levels deep. A failed
// ASSERT returns only from this helper, not from the calling test.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

class DesktopEntryIndexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString user = m_dir.filePath(QStringLiteral("user/applications"));
        const QString system = m_dir.filePath(QStringLiteral("system/applications"));
        // The name holds a comma and a semicolon that must survive whole. The localized Name[xx]
        // must not replace the plain Name.
        writeFile(user + QStringLiteral("/org.example.Editor.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Editor, Pro; Edition\n"
                  "Name[xx]=Other language\nIcon=accessories-text-editor\nExec=editor %F\n");
        // The same id further down the search path is shadowed.
        writeFile(system + QStringLiteral("/org.example.Editor.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Old Editor\n");
        // The \s escape stands for a space, so the name reads "Web Browser".
        writeFile(system + QStringLiteral("/browser.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Web\\sBrowser\nStartupWMClass=Navigator\n"
                  "[Desktop Action new]\nName=New Window\n");
        // A file in a subfolder gets an id that joins folder and file name with a dash: kde4-term.
        writeFile(system + QStringLiteral("/kde4/term.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Term\n");
        writeFile(system + QStringLiteral("/hidden.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Hidden\nHidden=true\n");
        writeFile(system + QStringLiteral("/link.desktop"), "[Desktop Entry]\nType=Link\nName=Link\n");
        // Three entries result: the user Editor, browser and kde4-term. The system Editor is
        // shadowed, and the hidden entry and the Link are left out.
        m_index = DesktopEntryIndex::load({user, system});
    }

    test::TempDir m_dir;
    DesktopEntryIndex m_index;
};

} // namespace

TEST_F(DesktopEntryIndexTest, ReadsEntriesWithEarlierFoldersWinning)
{
    const auto editor = m_index.entry(QStringLiteral("org.example.Editor"));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->name, QStringLiteral("Editor, Pro; Edition"));
    EXPECT_EQ(editor->iconName, QStringLiteral("accessories-text-editor"));

    const auto browser = m_index.entry(QStringLiteral("browser"));
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->name, QStringLiteral("Web Browser")); // the action group's Name is not taken
    EXPECT_TRUE(m_index.entry(QStringLiteral("kde4-term")));
    EXPECT_EQ(m_index.size(), 3);
}

TEST_F(DesktopEntryIndexTest, MatchesWindowsByTheirHints)
{
    const struct {
        const char *name;
        QString applicationID, wmClass, wmInstance;
        std::optional<QString> expected;
    } rows[] = {
        {"own application id", QStringLiteral("browser"), QStringLiteral("Whatever"), {}, QStringLiteral("browser")},
        {"StartupWMClass", {}, QStringLiteral("Navigator"), QStringLiteral("navigator"), QStringLiteral("browser")},
        {"class equals id, any case", {}, QStringLiteral("Browser"), {}, QStringLiteral("browser")},
        {"class is the last part of a dotted id", {}, QStringLiteral("Editor"), {}, QStringLiteral("org.example.Editor")},
        {"instance when the class fails", {}, QStringLiteral("Nope"), QStringLiteral("kde4-term"), QStringLiteral("kde4-term")},
        {"unknown application id falls back to class", QStringLiteral("nope"), QStringLiteral("navigator"), {}, QStringLiteral("browser")},
        {"hidden entries are not installed", {}, QStringLiteral("hidden"), {}, std::nullopt},
        {"links are not applications", {}, QStringLiteral("link"), {}, std::nullopt},
        {"nothing known", {}, QStringLiteral("xterm"), QStringLiteral("xterm"), std::nullopt},
        {"no hints", {}, {}, {}, std::nullopt},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const auto found = m_index.match(row.applicationID, row.wmClass, row.wmInstance);
        // Only ids are compared, with no match mapped to nullopt, so a row fails both when the
        // wrong entry is found and when none is.
        EXPECT_EQ(found ? std::optional(found->id) : std::nullopt, row.expected);
    }
}

TEST_F(DesktopEntryIndexTest, IdsFromOtherProgramsNeverReachTheFileSystem)
{
    // A relative escape, an absolute path, a file name with its suffix and a folder path. None is
    // a loaded id, although each names a file that exists or could be resolved.
    for (const QString &id : {QStringLiteral("../system/applications/browser"),
                              QStringLiteral("/etc/passwd"), QStringLiteral("browser.desktop"),
                              QStringLiteral("kde4/term")}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_FALSE(m_index.entry(id));
    }
}
