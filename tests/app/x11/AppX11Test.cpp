// The whole application on a real X server: it is started as users start it, other
// programs copy, and the history database is read back. Runs under xvfb-run.
#include "store/AppDatabase.h"
#include "store/ItemRepository.h"
#include "support/FirstRun.h"
#include "support/GroupedProcess.h"
#include "support/RealApp.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace ferrow;

namespace {

using test::waitUntil;

using namespace std::chrono_literals;

class AppX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        environment = test::privateAppEnvironment(dir.path());
        skipFirstRunGuide();
    }

    // The first launch opens the first-run guide in front of everything; these tests
    // need the helper windows in front, so the first run counts as done.
    void skipFirstRunGuide() { ASSERT_TRUE(test::markFirstRunDone(dir.filePath("config"))); }

    void TearDown() override
    {
        for (auto &process : helpers) {
            process->kill();
            process->waitForFinished(2000);
        }
        if (app && app->state() != QProcess::NotRunning) {
            app->kill();
            app->waitForFinished(2000);
        }
    }

    // A helper client (see tests/x11/helper) that prints "ready ..." once it is set up.
    QProcess &helper(const QStringList &arguments)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->start(QStringLiteral(FERROW_X11_TEST_WINDOW), arguments);
        EXPECT_TRUE(waitUntil([&] { return process->readAllStandardOutput().startsWith("ready"); }))
            << "helper " << arguments.join(' ').toStdString() << " did not get ready";
        helpers.push_back(std::move(process));
        return *helpers.back();
    }

    void startApp(const QStringList &arguments = {})
    {
        app = std::make_unique<QProcess>();
        app->setProcessEnvironment(environment);
        app->setProcessChannelMode(QProcess::SeparateChannels);
        app->start(QStringLiteral(FERROW_APP_EXECUTABLE), arguments);
        ASSERT_TRUE(waitUntil([&] {
            log += app->readAllStandardError();
            return log.contains("Ferrow launched");
        })) << log.toStdString();
    }

    QString xdotool(const QStringList &arguments) const
    {
        return test::toolOutput(environment, QStringLiteral("xdotool"), arguments);
    }

    bool windowShows(const QString &title) const
    {
        return !xdotool({"search", "--onlyvisible", "--name", QLatin1Char('^') + title + QLatin1Char('$')}).isEmpty();
    }

    QStringList appWindows() const
    {
        return xdotool({"search", "--onlyvisible", "--pid", QString::number(app->processId())})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The application's tray icon: of its windows the one of icon size.
    QString trayIcon() const
    {
        for (const QString &window : appWindows()) {
            const QString geometry = xdotool({"getwindowgeometry", "--shell", window});
            if (geometry.section(QStringLiteral("WIDTH="), 1).section(QLatin1Char('\n'), 0, 0).toInt() <= 32)
                return window;
        }
        return {};
    }

    // Opens the tray icon's menu with a click and presses `key` in it. Two clicks on the
    // same spot within the double-click time are a double click, which opens no menu: each
    // click goes to another corner of the icon.
    void chooseFromTray(const QString &key)
    {
        QString icon;
        ASSERT_TRUE(waitUntil([&] { return !(icon = trayIcon()).isEmpty(); })) << "no tray icon";
        const QStringList before = appWindows();
        const QString at = QString::number(++trayClicks % 2 ? 4 : 16);
        xdotool({"mousemove", "--window", icon, at, at, "click", "1"});
        ASSERT_TRUE(waitUntil([&] {
            const QStringList now = appWindows();
            return std::any_of(now.begin(), now.end(), [&](const QString &w) { return !before.contains(w); });
        })) << "the tray menu did not open";
        xdotool({"key", key});
    }

    QList<ClipboardItem> history() const
    {
        AppDatabase database = AppDatabase::onDisk(dir.filePath("data/Ferrow"));
        return ItemRepository(database).recent(10);
    }

    bool historyHolds(const QString &text) const
    {
        const auto clips = history();
        return std::any_of(clips.begin(), clips.end(), [&](const ClipboardItem &c) { return c.text == text; });
    }

    test::TempDir dir;
    QProcessEnvironment environment;
    std::unique_ptr<QProcess> app;
    std::vector<std::unique_ptr<QProcess>> helpers;
    QByteArray log;
    int trayClicks = 0;
};

} // namespace

TEST_F(AppX11Test, CapturesOtherProgramsCopiesButNotConcealedOnes)
{
    helper({"window", "editor", "E2eEditor"}); // the window in front when the copies happen
    startApp();

    helper({"copy", "e2e copied text"});
    ASSERT_TRUE(waitUntil([&] { return historyHolds("e2e copied text"); })) << log.toStdString();
    const ClipboardItem first = history().front();
    EXPECT_EQ(first.sourceAppBundleID, "E2eEditor") << "the source is the window in front";

    helper({"copy", "concealed secret", "x-kde-passwordManagerHint"});
    ASSERT_TRUE(waitUntil([&] {
        log += app->readAllStandardError();
        return log.contains("Skipped a copy: sensitive type or ignored app");
    })) << "the concealed copy was polled and refused";
    helper({"copy", "after the secret"});
    ASSERT_TRUE(waitUntil([&] { return historyHolds("after the secret"); }));
    EXPECT_FALSE(historyHolds("concealed secret"));

    app->terminate(); // SIGTERM: the orderly quit path, exit status 0
    ASSERT_TRUE(app->waitForFinished(10000));
    EXPECT_EQ(app->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app->exitCode(), 0);
}

// Issue 17: the source of a copy is the program that copied, not the window in front,
// and the ignore list follows the program that copied.
TEST_F(AppX11Test, TheProgramThatCopiedIsTheSourceAndTheIgnoreListFollowsIt)
{
    {
        QSettings settings(dir.filePath("config/Ferrow/ferrow.ini"), QSettings::IniFormat);
        settings.setValue("ferrow.ignoredBundleIDs.v1", QStringList{"Vault", "Locked"});
    }
    helper({"window", "locked", "Locked"}); // an ignored program in front
    startApp();
    helper({"copy-as", "writer", "Writer", "from the background"});
    ASSERT_TRUE(waitUntil([&] { return historyHolds("from the background"); })) << log.toStdString();
    EXPECT_EQ(history().front().sourceAppBundleID, "Writer");

    helper({"window", "editor", "E2eEditor"}); // now in front, not ignored
    helper({"copy-as", "vault", "Vault", "vault secret"}); // an ignored program in the background
    ASSERT_TRUE(waitUntil([&] {
        log += app->readAllStandardError();
        return log.contains("Skipped a copy: sensitive type or ignored app");
    })) << "the ignored program's copy was polled and refused";
    helper({"copy", "by a program without windows"}); // its owner names nothing: the window in front
    ASSERT_TRUE(waitUntil([&] { return historyHolds("by a program without windows"); }));
    EXPECT_EQ(history().front().sourceAppBundleID, "E2eEditor");
    EXPECT_FALSE(historyHolds("vault secret"));
}

TEST_F(AppX11Test, RecordsCopiesMadeATenthOfASecondApartInOrder)
{
    startApp();
    const QStringList copies{"burst 1", "burst 2", "burst 3", "burst 4"};
    for (const QString &text : copies) {
        QProcess xclip;
        xclip.setProcessEnvironment(environment);
        xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard")});
        ASSERT_TRUE(xclip.waitForStarted());
        xclip.write(text.toUtf8());
        xclip.closeWriteChannel();
        ASSERT_TRUE(xclip.waitForFinished(5000)); // it serves the selection from a fork
        QThread::msleep(100);
    }
    ASSERT_TRUE(waitUntil([&] { return historyHolds("burst 4"); })) << log.toStdString();
    QStringList recorded;
    for (const ClipboardItem &clip : history())
        recorded.prepend(*clip.text);
    EXPECT_EQ(recorded.join(" | ").toStdString(), copies.join(" | ").toStdString());
}

TEST_F(AppX11Test, ACopyStaysPasteableAfterTheProgramThatMadeItQuits)
{
    startApp();
    const auto pasteFromClipboard = [&] {
        QProcess xclip;
        xclip.setProcessEnvironment(environment);
        xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
        xclip.waitForFinished(5000);
        return xclip.readAllStandardOutput();
    };
    const auto lastHelperQuits = [&] {
        helpers.back()->kill();
        helpers.back()->waitForFinished(2000);
    };

    helper({"copy", "outlives its owner"});
    ASSERT_TRUE(waitUntil([&] { return historyHolds("outlives its owner"); })) << log.toStdString();
    lastHelperQuits();
    EXPECT_TRUE(waitUntil([&] { return pasteFromClipboard() == "outlives its owner"; })) << log.toStdString();

    helper({"copy", "concealed secret", "x-kde-passwordManagerHint"});
    ASSERT_TRUE(waitUntil([&] {
        log += app->readAllStandardError();
        return log.contains("Skipped a copy: sensitive type or ignored app");
    }));
    lastHelperQuits();
    helper({"copy", "after the secret"}); // its capture comes after the secret's owner left
    ASSERT_TRUE(waitUntil([&] { return historyHolds("after the secret"); }));
    log += app->readAllStandardError();
    EXPECT_EQ(log.count("its content stays available"), 1) << "the concealed copy was not taken over";
    EXPECT_EQ(history().size(), 2) << "taking the content over is no new copy";
}

TEST_F(AppX11Test, PastesWithShiftInsertIntoTheWindowThatWasInFront)
{
    QProcess &editor = helper({"window", "editor", "E2eEditor"});
    startApp();
    helper({"copy", "paste me"});
    ASSERT_TRUE(waitUntil([&] { return historyHolds("paste me"); }));

    xdotool({"key", "ctrl+alt+v"}); // the global shortcut opens the panel over the editor
    ASSERT_TRUE(waitUntil([&] { return xdotool({"getwindowfocus", "getwindowname"}) == "Clipboard History"; }))
        << log.toStdString();
    editor.readAllStandardOutput();
    xdotool({"keydown", "ctrl"}); // Ctrl+Return pastes; Ctrl still held must not reach the target
    xdotool({"key", "Return"});

    QByteArray keys;
    ASSERT_TRUE(waitUntil([&] {
        keys += editor.readAllStandardOutput();
        return keys.contains("release 118");
    })) << keys.toStdString();
    xdotool({"keyup", "ctrl"});
    EXPECT_TRUE(keys.contains("press 118 1\n")) << "Insert with Shift only: " << keys.toStdString();
}

// The windows close after the event loop ends; they still read what they show, so it
// ends after them. With crash reports on, nothing is spooled.
TEST_F(AppX11Test, QuitsCleanlyWhileThePanelOrSettingsShows)
{
    test::GroupedProcess tray; // a system tray, for the tray menu's Quit and Preferences
    tray.process().setProcessEnvironment(environment);
    ASSERT_TRUE(tray.start(QStringLiteral("trayer"), {}));
    ASSERT_TRUE(waitUntil([&] { return !xdotool({"search", "--onlyvisible", "--class", "^trayer$"}).isEmpty(); }));
    QSettings(dir.filePath("config/Ferrow/ferrow.ini"), QSettings::IniFormat).setValue("ferrow.crashReporting.v1", true);
    environment.insert("FERROW_CRASH_REPORT_URL", "http://key@127.0.0.1:9/1"); // never reached: no report is due

    struct Case {
        const char *name;
        bool settings; // else the panel, opened at launch
        bool quitFromTray; // else SIGTERM
    };
    for (const Case &c : {Case{"panel-signal", false, false}, Case{"panel-tray", false, true},
                          Case{"settings-signal", true, false}, Case{"settings-tray", true, true}}) {
        SCOPED_TRACE(c.name);
        const QString state = dir.filePath(c.name);
        environment.insert("XDG_STATE_HOME", state);
        startApp(c.settings ? QStringList{} : QStringList{"-ferrowOpenPanel"});
        if (c.settings)
            chooseFromTray("ctrl+comma");
        const QString window = c.settings ? QStringLiteral("Tavrin Settings") : QStringLiteral("Clipboard History");
        ASSERT_TRUE(waitUntil([&] { return windowShows(window); })) << log.toStdString();
        if (c.quitFromTray)
            chooseFromTray("ctrl+q");
        else
            app->terminate();
        ASSERT_TRUE(app->waitForFinished(10000));
        log += app->readAllStandardError();
        EXPECT_EQ(app->exitStatus(), QProcess::NormalExit) << log.toStdString();
        EXPECT_EQ(app->exitCode(), 0);
        const QDir spool(state + "/Ferrow/Crashes");
        EXPECT_TRUE(spool.exists()) << "crash reporting was on";
        EXPECT_TRUE(spool.isEmpty()) << "crash reports spooled: " << spool.entryList().join(' ').toStdString();
    }
}

TEST_F(AppX11Test, AnUnusableDataFolderEndsInTheFatalAlert)
{
    QFile blocker(dir.filePath("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the data folder should go
    blocker.close();
    environment.insert("XDG_DATA_HOME", blocker.fileName());
    app = std::make_unique<QProcess>();
    app->setProcessEnvironment(environment);
    app->start(QStringLiteral(FERROW_APP_EXECUTABLE));
    ASSERT_TRUE(waitUntil([&] {
        log += app->readAllStandardError();
        return log.contains("Startup failed:");
    })) << log.toStdString();

    // The alert waits for its one button; Return presses it, and the process ends.
    QDeadlineTimer deadline(10s);
    while (app->state() != QProcess::NotRunning && !deadline.hasExpired()) {
        QProcess::execute(QStringLiteral("xdotool"), {"key", "Return"});
        app->waitForFinished(200);
    }
    ASSERT_EQ(app->state(), QProcess::NotRunning);
    EXPECT_EQ(app->exitCode(), 1);
    log += app->readAllStandardError();
    EXPECT_EQ(log.count("Startup failed:"), 1);
    EXPECT_FALSE(log.contains("Ferrow launched"));
}

TEST_F(AppX11Test, ATerminationSignalEndsTheProcessWhileTheFatalAlertShows)
{
    QFile blocker(dir.filePath("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    environment.insert("XDG_DATA_HOME", blocker.fileName());
    app = std::make_unique<QProcess>();
    app->setProcessEnvironment(environment);
    app->start(QStringLiteral(FERROW_APP_EXECUTABLE));
    ASSERT_TRUE(waitUntil([&] {
        log += app->readAllStandardError();
        return log.contains("Startup failed:");
    })) << log.toStdString();

    // The signal handlers are in place before start-up fails; a signal that comes before
    // the alert's loop runs waits in the handler's pipe and ends the alert as it opens.
    app->terminate();
    ASSERT_TRUE(waitUntil([&] { return app->state() == QProcess::NotRunning; })) << "still running after SIGTERM";
    EXPECT_EQ(app->exitStatus(), QProcess::NormalExit) << "killed by the signal instead of quitting";
    EXPECT_EQ(app->exitCode(), 1);
    log += app->readAllStandardError();
    EXPECT_TRUE(log.contains("Quitting on signal 15")) << log.toStdString();
}

TEST_F(AppX11Test, SaysSoWithoutADisplay)
{
    QProcess process;
    QProcessEnvironment bare = environment;
    bare.remove("DISPLAY");
    bare.remove("QT_QPA_PLATFORM");
    process.setProcessEnvironment(bare);
    process.start(QStringLiteral(FERROW_APP_EXECUTABLE));
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_NE(process.exitCode(), 0);
    EXPECT_TRUE(process.readAllStandardError().contains("DISPLAY is not set"));
}
