/*
 * Tests XdgAutostartLoginItem, which manages one desktop-entry file in an autostart folder so the
 * program starts at login. Each item the fixture builds points at config/autostart under a
 * temporary folder, which registerItem must create. status reads whatever file sits at filePath
 * and tells the app's own entry from someone else's; a foreign file makes both register and
 * unregister throw LoginItemFailure and stays untouched. execValue quotes the program path for the
 * Exec line.
 */
#include "platform/XdgAutostartLoginItem.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace ferrow;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file reads as empty content.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &content)
{
    // Creates the parent folder first; section(..., 0, -2) drops the last component, so
    // "/t/config/autostart/x.desktop" gives "/t/config/autostart".
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    // An ASSERT in a void helper returns from the helper only, not from the test that called it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

class XdgAutostartLoginItemTest : public ::testing::Test {
protected:
    QString autostartDir() const { return m_dir.filePath(QStringLiteral("config/autostart")); }
    // Each call builds a new item over the same folder, so a fresh instance reads the status after
    // a file is written.
    XdgAutostartLoginItem item(const QString &program = QStringLiteral("/opt/tavrin/bin/tavrin")) const
    {
        return XdgAutostartLoginItem(QStringLiteral("tavrin"), QStringLiteral("Tavrin"), program,
                                     autostartDir());
    }

    test::TempDir m_dir;
};

} // namespace

TEST_F(XdgAutostartLoginItemTest, RegisterAndUnregisterRoundTrip)
{
    auto login = item();
    EXPECT_EQ(login.status(), LoginItemStatus::notRegistered);

    login.registerItem(); // creates the missing folder
    EXPECT_EQ(login.status(), LoginItemStatus::enabled);
    const QByteArray written = readAll(login.filePath());
    // The entry opens with its group header, and the Exec line holds the program path in quotes.
    EXPECT_TRUE(written.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(written.contains("\nExec=\"/opt/tavrin/bin/tavrin\"\n"));

    login.registerItem(); // registering again rewrites, never fails
    EXPECT_EQ(login.status(), LoginItemStatus::enabled);

    login.unregisterItem();
    EXPECT_EQ(login.status(), LoginItemStatus::notRegistered);
    EXPECT_FALSE(QFile::exists(login.filePath()));
    login.unregisterItem(); // nothing there: nothing to do
}

// The app's own entry carries X-Ferrow-LoginItem=true in [Desktop Entry]; Hidden=true or
// X-GNOME-Autostart-enabled=false there make it not registered, keys in other groups are ignored,
// and the file without the marker is notFound.
TEST_F(XdgAutostartLoginItemTest, StatusReadsTheEntryItFinds)
{
    const struct {
        const char *name;
        QByteArray content;
        LoginItemStatus expected;
    } rows[] = {
        {"ours", "[Desktop Entry]\nExec=x\nX-Ferrow-LoginItem=true\n", LoginItemStatus::enabled},
        {"ours, hidden by the user", "[Desktop Entry]\nX-Ferrow-LoginItem=true\nHidden=true\n",
         LoginItemStatus::notRegistered},
        {"ours, switched off in GNOME",
         "[Desktop Entry]\nX-Ferrow-LoginItem=true\nX-GNOME-Autostart-enabled=false\n",
         LoginItemStatus::notRegistered},
        {"only the main group counts",
         "[Desktop Entry]\nX-Ferrow-LoginItem=true\n[Desktop Action quiet]\nHidden=true\n",
         LoginItemStatus::enabled},
        {"someone else's file", "[Desktop Entry]\nExec=/usr/bin/other\n", LoginItemStatus::notFound},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Every row overwrites the same file, since each item built by item() has the same
        // filePath.
        writeFile(item().filePath(), row.content);
        EXPECT_EQ(item().status(), row.expected);
    }
}

TEST_F(XdgAutostartLoginItemTest, AFileThatIsNotOursIsLeftAlone)
{
    const QByteArray foreign = "[Desktop Entry]\nExec=/usr/bin/other\n";
    writeFile(item().filePath(), foreign);
    auto login = item();

    EXPECT_THROW(login.registerItem(), LoginItemFailure);
    EXPECT_THROW(login.unregisterItem(), LoginItemFailure);
    // Neither throwing call changed the foreign bytes.
    EXPECT_EQ(readAll(login.filePath()), foreign);
}

TEST_F(XdgAutostartLoginItemTest, AnUnwritableFolderIsAFailure)
{
    // A plain file named autostart takes the folder's place, so neither the folder nor the entry
    // can be created.
    writeFile(autostartDir(), "a file where the folder should be");
    auto login = item();
    EXPECT_THROW(login.registerItem(), LoginItemFailure);
}

// Inside the surrounding quotes, a quote, dollar or backtick gets two backslashes before it, a
// backslash becomes four, a percent sign doubles, and a newline becomes a backslash and n, so the
// Exec value stays on one line.
TEST(XdgAutostartExec, QuotesProgramPathsSoTheyStayOneArgument)
{
    const struct {
        const char *name;
        QString program;
        QString exec;
    } rows[] = {
        {"plain", QStringLiteral("/usr/bin/tavrin"), QStringLiteral("\"/usr/bin/tavrin\"")},
        {"space", QStringLiteral("/home/a b/tavrin"), QStringLiteral("\"/home/a b/tavrin\"")},
        {"double quote", QStringLiteral("/x\"y"), QStringLiteral("\"/x\\\\\"y\"")},
        {"dollar and backtick", QStringLiteral("/$HOME/`id`"), QStringLiteral("\"/\\\\$HOME/\\\\`id\\\\`\"")},
        {"backslash", QStringLiteral("/a\\b"), QStringLiteral("\"/a\\\\\\\\b\"")},
        {"percent", QStringLiteral("/100%/t"), QStringLiteral("\"/100%%/t\"")},
        {"line break", QStringLiteral("/a\nrm -rf"), QStringLiteral("\"/a\\nrm -rf\"")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(XdgAutostartLoginItem::execValue(row.program), row.exec);
    }
}
