// Two devices sync through the Settings window: the local account service on a private
// PostgreSQL, two copies of the application, each on its own X server with its own home
// and keyring, signed in to one account through the Account tab driven by key and mouse
// events. A copy made on the first reaches the second's history. Every program it starts
// runs in a process group of its own, ended in the teardown whether the test passed or not.
#include "store/AppDatabase.h"
#include "store/ItemRepository.h"
#include "support/CrashCleanup.h"
#include "support/GroupedProcess.h"
#include "support/PostgresCluster.h"
#include "support/RealApp.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>

#include <sys/wait.h>

using namespace ferrow;

namespace {

using namespace std::chrono_literals;

// Two devices, a database cluster and the account service start here: allow them time.
bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds deadline = 20s)
{
    return test::waitUntil(condition, deadline);
}

// One device: its X server and the application on it, with its own home and keyring.
struct Device {
    QString display;
    QString home;
    QProcessEnvironment environment;
    // The app's group holds its session bus, its keyring daemon and the app itself.
    std::unique_ptr<test::GroupedProcess> xserver;
    std::unique_ptr<test::GroupedProcess> app;
    QByteArray log;

    QString xdotool(const QStringList &arguments) const
    {
        return test::toolOutput(environment, QStringLiteral("xdotool"), arguments);
    }
    QString settingsWindow() const { return xdotool({"search", "--onlyvisible", "--name", "Tavrin Settings"}); }
    // Clicks at a point of the Settings window (coordinates inside the window).
    void click(int x, int y) const
    {
        xdotool({"mousemove", "--window", settingsWindow(), QString::number(x), QString::number(y), "click", "1"});
    }
    void type(const QString &text) const { xdotool({"type", "--delay", "5", text}); }
    void keys(const QStringList &names) const { xdotool(QStringList{"key"} + names); }

    // Whether the Settings window shows a text field at that point: the panes' layout is
    // fixed, so a field appearing there tells which section is on screen.
    bool fieldAt(int x, int y) const
    {
        const QString geometry = xdotool({"getwindowgeometry", settingsWindow()});
        const QRegularExpressionMatch position = QRegularExpression(QStringLiteral("Position: (\\d+),(\\d+)")).match(geometry);
        if (!position.hasMatch())
            return false;
        const QString pixel =
            QStringLiteral("1x1+%1+%2").arg(position.captured(1).toInt() + x).arg(position.captured(2).toInt() + y);
        const QStringList probe{"-window", "root", "-crop", pixel, "-depth", "8", "txt:-"};
        return test::toolOutput(environment, QStringLiteral("import"), probe).contains(QStringLiteral("#FFFFFF"));
    }
    bool logged(const QByteArray &line)
    {
        log += app->process().readAllStandardError();
        return log.contains(line);
    }
    QList<ClipboardItem> history() const
    {
        AppDatabase database = AppDatabase::onDisk(QDir(home).filePath("data/Ferrow"));
        return ItemRepository(database).recent(20);
    }
};

// Points in the Settings window (500 wide) where each section has a text field.
constexpr int kFieldX = 310;
constexpr int kEmailY = 78;           // sign-in section
constexpr int kConfirmationY = 134;   // passphrase section, "New passphrase"

class SyncTwoDevicesX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // PostgreSQL's server outlives pg_ctl: kept in this process's tree, a timeout that
        // kills the tree ends it too.
        test::CrashCleanup::adoptOrphans();
        cluster = test::PostgresCluster::start();
        postmaster = pid_t(cluster->serverPid());
        if (postmaster > 0)
            postmasterSlot = test::CrashCleanup::add(postmaster, SIGQUIT); // immediate shutdown
        backend = std::make_unique<test::GroupedProcess>();
        ASSERT_TRUE(backend->start(QStringLiteral(FERROW_BACKEND_EXECUTABLE),
                                   {"--port", "0", "--anon-key", "ferrow-local-anon-key", "--pg", cluster->connectionInfo()}));
        QByteArray out;
        ASSERT_TRUE(waitUntil([&] {
            out += backend->process().readAllStandardOutput();
            return out.contains("listening on");
        })) << out.toStdString() << backend->process().readAllStandardError().toStdString();
        url = QString::fromUtf8(out).section(QStringLiteral("listening on "), 1).section(QLatin1Char('\n'), 0, 0).trimmed();
        for (int i = 0; i < 2; ++i)
            startDevice(devices[i], QStringLiteral("device%1").arg(i));
    }

    // Runs after a failed assertion too; the members' destructors would end the same.
    void TearDown() override
    {
        clipboardOwner.end();
        for (Device &device : devices) {
            if (device.app)
                device.app->end();
            if (device.xserver)
                device.xserver->end();
        }
        if (backend)
            backend->end();
        cluster.reset();
        test::CrashCleanup::remove(postmasterSlot);
        collectPostmaster();
    }

    // The stopped server was this process's adopted child: collect its exit.
    void collectPostmaster() const
    {
        if (postmaster <= 0)
            return;
        const QDeadlineTimer deadline(2000);
        while (::waitpid(postmaster, nullptr, WNOHANG) == 0 && !deadline.hasExpired())
            QThread::msleep(10);
    }

    void startDevice(Device &device, const QString &name)
    {
        // The server picks a free display itself and writes its number once it accepts
        // clients: a number chosen here could be taken, or not yet served, by the time the
        // application connects. Without -noreset it would reset when a probe disconnects.
        device.xserver = std::make_unique<test::GroupedProcess>();
        ASSERT_TRUE(device.xserver->start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "1280x900x24",
                                                                  "-nolisten", "tcp", "-noreset"}));
        QByteArray announced;
        ASSERT_TRUE(waitUntil([&] {
            announced += device.xserver->process().readAllStandardOutput();
            return announced.endsWith('\n');
        }));
        device.display = QStringLiteral(":%1").arg(announced.trimmed().toInt());

        device.home = dir.filePath(name);
        QDir().mkpath(device.home);
        device.environment = QProcessEnvironment::systemEnvironment();
        for (const auto &[key, value] : {std::pair{"HOME", device.home}, {"XDG_CONFIG_HOME", device.home + "/config"},
                                         {"XDG_DATA_HOME", device.home + "/data"}, {"XDG_CACHE_HOME", device.home + "/cache"},
                                         {"XDG_RUNTIME_DIR", device.home + "/run"}, {"DISPLAY", device.display},
                                         {"QT_QPA_PLATFORM", QStringLiteral("xcb")}, {"FERROW_BACKEND_URL", url},
                                         {"FERROW_BACKEND_ANON_KEY", QStringLiteral("ferrow-local-anon-key")}})
            device.environment.insert(QLatin1String(key), value);
        device.environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        device.app = std::make_unique<test::GroupedProcess>();
        device.app->process().setProcessEnvironment(device.environment);
        ASSERT_TRUE(device.app->start(QStringLiteral(FERROW_RUN_DEVICE), {QStringLiteral(FERROW_APP_EXECUTABLE)}));
        ASSERT_TRUE(waitUntil([&] { return device.logged("Ferrow launched"); })) << device.log.toStdString();
    }

    // The first-run guide's last page offers "Open Settings"; then the Account tab.
    void openAccountTab(const Device &device)
    {
        device.keys({"Return", "Return", "Return", "Tab", "space"});
        ASSERT_TRUE(waitUntil([&] { return !device.settingsWindow().isEmpty(); }));
        device.click(140, 14);
        ASSERT_TRUE(waitUntil([&] { return device.fieldAt(kFieldX, kEmailY); }));
    }

    void enterCredentials(const Device &device)
    {
        device.click(kFieldX, kEmailY);
        device.type(QStringLiteral("ada@example.org"));
        device.keys({"Tab"});
        device.type(QStringLiteral("sign-in password"));
    }

    test::TempDir dir;
    std::unique_ptr<test::PostgresCluster> cluster;
    pid_t postmaster = 0;
    int postmasterSlot = -1;
    std::unique_ptr<test::GroupedProcess> backend;
    // xclip serves the copied text from a child it leaves running in the background.
    test::GroupedProcess clipboardOwner;
    QString url;
    Device devices[2];
};

} // namespace

TEST_F(SyncTwoDevicesX11Test, ACopyOnOneDeviceReachesTheOtherThroughTheAccountTab)
{
    Device &first = devices[0];
    Device &second = devices[1];
    openAccountTab(first);
    openAccountTab(second);

    // The first creates the account ("Create one instead", which puts the keys back in
    // the e-mail, then "Create Account") and sets the passphrase; the recovery key sheet
    // is confirmed and closed.
    enterCredentials(first);
    first.keys({"Tab", "Tab", "space", "Tab", "Tab", "space"});
    ASSERT_TRUE(waitUntil([&] { return first.fieldAt(kFieldX, kConfirmationY); })) << first.log.toStdString();
    first.click(kFieldX, 106);
    first.type(QStringLiteral("correct horse battery"));
    first.keys({"Tab"});
    first.type(QStringLiteral("correct horse battery"));
    first.keys({"Tab", "Tab", "space"}); // past the "New passphrase" choice to "Set Passphrase"
    ASSERT_TRUE(waitUntil([&] { return first.logged("Realtime subscribed"); })) << first.log.toStdString();
    first.keys({"Tab", "space", "Tab", "space"}); // tick "written down", then "Done"

    // The second signs in and enters the existing passphrase.
    enterCredentials(second);
    second.keys({"Tab", "space"});
    ASSERT_TRUE(waitUntil([&] { return second.fieldAt(kFieldX, kConfirmationY); })) << second.log.toStdString();
    second.click(197, 78); // "Existing passphrase"
    second.click(kFieldX, 106);
    second.type(QStringLiteral("correct horse battery"));
    second.keys({"Tab", "Tab", "space"}); // past the "Existing passphrase" choice to "Unlock"
    ASSERT_TRUE(waitUntil([&] { return second.logged("Realtime subscribed"); })) << second.log.toStdString();

    QProcess &copy = clipboardOwner.process();
    copy.setProcessEnvironment(first.environment);
    ASSERT_TRUE(clipboardOwner.start(QStringLiteral("xclip"), {"-selection", "clipboard"}));
    copy.write("copied on the first device");
    copy.closeWriteChannel();
    ASSERT_TRUE(copy.waitForFinished(5000));
    const auto reached = [&] {
        const QList<ClipboardItem> clips = second.history();
        return std::any_of(clips.begin(), clips.end(),
                           [](const ClipboardItem &c) { return c.text == QStringLiteral("copied on the first device"); });
    };
    EXPECT_TRUE(waitUntil(reached, 2s)) << second.log.toStdString();

    // "Sign Out" brings back the sign-in section.
    second.click(151, 138);
    EXPECT_TRUE(waitUntil([&] { return second.fieldAt(kFieldX, kEmailY); }));
}

// What the teardown relies on, in miniature: a shell starts a child that ignores SIGTERM and
// exits, as dbus-run-session leaves its bus daemon behind. Ending the shell's group still
// ends the child, though its starter is long gone.
TEST(GroupedProcessTest, EndingTheGroupEndsAChildThatOutlivedItsStarter)
{
    test::CrashCleanup::adoptOrphans();
    test::GroupedProcess shell;
    ASSERT_TRUE(shell.start(QStringLiteral("sh"), {"-c", "trap '' TERM; sleep 600 & echo $!"}));
    ASSERT_TRUE(shell.process().waitForFinished(5000));
    const pid_t group = shell.group();
    const pid_t child = pid_t(shell.process().readAllStandardOutput().trimmed().toInt());
    ASSERT_GT(child, 0);
    EXPECT_EQ(test::GroupedProcess::runningMembers(group), QList<pid_t>{child});

    shell.end(std::chrono::milliseconds(100));
    EXPECT_TRUE(test::GroupedProcess::runningMembers(group).isEmpty());
    EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/%1").arg(child))) << "adopted, so collected, not left a zombie";
}
