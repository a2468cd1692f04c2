/*
 * Runs the built executable in its -ferrowSnapshot mode as a child process, with no display and
 * its own home, runtime, temp and working folders, then checks the exit status, the exact stdout
 * and stderr lines, the eleven PNG files and that nothing else was left behind. run builds that
 * environment and collects the outcome; filesInHome and folder listings look for leftovers;
 * expectPictures checks names, format and pixel sizes; drawnAtOnePixelPerPoint tells whether a
 * picture area was drawn at one pixel per point and doubled.
 */
#include "support/TempDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>

#include <gtest/gtest.h>

#include <optional>

namespace ferrow::test {
namespace {

// Seven panel pictures and four onboarding pages, eleven files in all; expectPictures expects them
// in sorted order at 1872 by 1272 and 1120 by 840 pixels.
const QStringList kPanelFiles{
    "1-grid-dark.png",         "2-grid-light.png",        "3-preview-code-dark.png", "4-preview-color-light.png",
    "5-filter-code-light.png", "6-pinboard-dark.png",     "7-no-results-dark.png",
};
const QStringList kOnboardingFiles{"8-onboarding-1.png", "8-onboarding-2.png", "8-onboarding-3.png",
                                   "8-onboarding-4.png"};

struct Outcome {
    // Stays -1 when the process does not end normally, so a crash never passes as status 0 or 1.
    int exitCode = -1;
    QString out;
    QString err;
};

// The real executable as a user starts it from a shell without a desktop: no display, no
// platform chosen, and a home of its own so anything it writes there shows.
class ScreenshotModeTest : public ::testing::Test {
protected:
    // An empty platform leaves QT_QPA_PLATFORM unset for the program to choose; tmpdir replaces
    // TMPDIR, which otherwise points at the fixture's temp folder.
    Outcome run(const QStringList &arguments, const QString &platform = QString(), std::optional<QString> tmpdir = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Removing every display variable makes the run headless whatever the machine running the
        // tests has.
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (!platform.isEmpty())
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        // The XDG folders point into the private home, so any history, setting or cache file the
        // program writes shows up in filesInHome.
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(".config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(".local/share"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(".cache"));
        // A runtime folder of its own, so a single-instance lock would show there.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("TMPDIR"), tmpdir.value_or(temp.path()));
        QProcess process;
        process.setProcessEnvironment(environment);
        // Relative output folders resolve against work, which the tests list afterwards.
        process.setWorkingDirectory(work.path());
        // FERROW_APP_EXECUTABLE must expand to a string literal naming the program, since
        // QStringLiteral needs a literal.
        process.start(QStringLiteral(FERROW_APP_EXECUTABLE), arguments);
        // Waits at most 60 000 ms for the run to end.
        EXPECT_TRUE(process.waitForFinished(60'000)) << "the screenshot mode did not end";
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }

    // Files the run left in the home folder; the font cache a toolkit may build is no
    // history and no setting.
    QStringList filesInHome() const
    {
        QStringList files;
        // Hidden files are included because the files of interest live under dot-folders.
        QDirIterator it(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = QDir(home.path()).relativeFilePath(it.next());
            // Files under .cache/fontconfig are left out of the list.
            if (!path.startsWith(QLatin1String(".cache/fontconfig/")))
                files << path;
        }
        return files;
    }

    static void expectPictures(const QString &folder)
    {
        // entryList sorts by name, so the expected list is sorted to match.
        QStringList expected = kPanelFiles + kOnboardingFiles;
        expected.sort();
        EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), expected);
        for (const QString &name : expected) {
            QImageReader reader(QDir(folder).filePath(name));
            EXPECT_EQ(reader.format(), "png") << name.toStdString();
            // QImageReader::size reads only the header; the full decode below catches a truncated
            // or corrupt file.
            EXPECT_EQ(reader.size(), kPanelFiles.contains(name) ? QSize(1872, 1272) : QSize(1120, 840))
                << name.toStdString();
            EXPECT_FALSE(reader.read().isNull()) << name.toStdString();
        }
    }

    // Each is a fresh temporary folder per test.
    TempDir home, runtime, temp, work;
};

// Whether every aligned 2 by 2 block of `area` that is not the plain background holds one
// colour: what a one-pixel-per-point drawing doubled into the picture looks like.
bool drawnAtOnePixelPerPoint(const QImage &image, const QRect &area)
{
    // The background is whatever colour the area's top-left pixel has.
    const QRgb background = image.pixel(area.topLeft());
    int blocks = 0;
    // Steps two pixels in each direction and skips a last odd row or column; for QRect(0, 40, 300,
    // 120) that is 150 blocks across and 60 down.
    for (int y = area.top(); y + 1 <= area.bottom(); y += 2) {
        for (int x = area.left(); x + 1 <= area.right(); x += 2) {
            const QRgb a = image.pixel(x, y), b = image.pixel(x + 1, y), c = image.pixel(x, y + 1),
                       d = image.pixel(x + 1, y + 1);
            // Blocks of pure background are not counted.
            if (a == background && b == background && c == background && d == background)
                continue;
            ++blocks;
            // One differing pixel in a drawn block shows detail finer than a point.
            if (a != b || a != c || a != d)
                return false;
        }
    }
    // Returns false when every block is background.
    return blocks > 0;
}

TEST_F(ScreenshotModeTest, HeadlessRunWritesTheElevenPicturesAndTouchesNoUserFile)
{
    // A relative nested folder that does not exist yet; the program creates all of it under work.
    const Outcome result = run({"-ferrowSnapshot", "shots/new/nested"});
    const QString folder = QDir(work.path()).filePath("shots/new/nested");
    EXPECT_EQ(result.exitCode, 0) << result.out.toStdString();
    // stderr carries the progress lines up to the first render, and stdout one line naming the
    // absolute output folder.
    EXPECT_EQ(result.err, "snapshot: start\nsnapshot: makeEnvironment\nsnapshot: environment ready\n"
                          "snapshot: render 1\n");
    EXPECT_EQ(result.out, "snapshots written to " + folder + "\n");
    expectPictures(folder);
    // The first page's symbol, above its title: drawn at the pictures' own two pixels per point.
    const QImage page = QImage(QDir(folder).filePath("8-onboarding-1.png"));
    // The area x 0..299, y 40..159 of the first onboarding page.
    EXPECT_FALSE(drawnAtOnePixelPerPoint(page, QRect(0, 40, 300, 120))) << "the symbol is blocky";
    EXPECT_EQ(filesInHome(), QStringList()) << "no history, settings or keyring file of the user";
    EXPECT_TRUE(QDir(runtime.path()).isEmpty()) << "no single-instance lock";
    // Issue 17: the run's own folder of blobs and settings goes when it ends.
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    // The output tree is the only thing left in work.
    EXPECT_EQ(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"shots"});
}

// Issue 17: a TMPDIR that names no folder puts nothing into the current folder.
TEST_F(ScreenshotModeTest, AMissingTemporaryFolderLeavesTheCurrentFolderAlone)
{
    // An absolute path that does not exist and a relative name; after each run work holds only
    // shots.
    const QStringList tmpdirs{work.filePath("no/such/folder"), "relative-temp"};
    for (const QString &tmpdir : tmpdirs) {
        SCOPED_TRACE(tmpdir.toStdString());
        const Outcome result = run({"-ferrowSnapshot", work.filePath("shots")}, QString(), tmpdir);
        EXPECT_EQ(result.exitCode, 0) << result.out.toStdString();
        EXPECT_EQ(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"shots"});
    }
}

// Only the first -ferrowSnapshot argument counts: the stale file there is replaced by a real
// picture and the second folder is never created.
TEST_F(ScreenshotModeTest, FirstArgumentCountsAndEarlierPicturesAreReplaced)
{
    const QString folder = work.filePath("first");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile stale(QDir(folder).filePath("1-grid-dark.png"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("not a picture");
    stale.close();

    const Outcome result = run({"-ferrowSnapshot", folder, "-ferrowSnapshot", work.filePath("second")});
    EXPECT_EQ(result.exitCode, 0) << result.out.toStdString();
    expectPictures(folder);
    EXPECT_FALSE(QFileInfo::exists(work.filePath("second")));
}

// Each failure prints one stdout line starting "snapshot failed: " and ends with status 1, while
// stderr shows how far the run got.
TEST_F(ScreenshotModeTest, FailuresPrintOneLineAndEndWithStatusOne)
{
    QFile file(work.filePath("plain-file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    struct Case {
        const char *name;
        QStringList arguments;
        QString platform;
        QString out;
        QString err;
    };
    // A folder path passing through the plain file fails after "snapshot: start", whereas a
    // missing or empty folder argument fails before any progress line.
    const Case cases[] = {
        {"no folder after the argument", {"-ferrowSnapshot"}, {},
         "snapshot failed: no output folder given (usage: tavrin -ferrowSnapshot DIR)\n", ""},
        {"an empty folder", {"-ferrowSnapshot", ""}, {},
         "snapshot failed: no output folder given (usage: tavrin -ferrowSnapshot DIR)\n", ""},
        {"a file in the folder's path", {"-ferrowSnapshot", "plain-file/shots"}, {},
         "snapshot failed: " + work.filePath("plain-file/shots") + ": Not a directory\n", "snapshot: start\n"},
        // Qt's own words follow; what matters is the one line and the status.
        {"the X11 platform asked for without a display", {"-ferrowSnapshot", "shots"}, "xcb", "snapshot failed: ", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome result = run(c.arguments, c.platform);
        EXPECT_EQ(result.exitCode, 1);
        // With xcb the text after the prefix comes from Qt, so the line is compared only by its
        // prefix and its single newline.
        if (c.platform.isEmpty()) {
            EXPECT_EQ(result.out, c.out);
        }
        // Exactly one newline means the failure fits on one line.
        EXPECT_TRUE(result.out.startsWith(c.out) && result.out.count(u'\n') == 1) << result.out.toStdString();
        EXPECT_EQ(result.err, c.err);
    }
    // No failing case creates anything in work beside the file made above.
    EXPECT_EQ(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"plain-file"});
    EXPECT_EQ(filesInHome(), QStringList()) << "no database alert path, no settings file";
}

} // namespace
} // namespace ferrow::test
