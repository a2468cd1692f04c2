#include "LoopbackCollector.h"

#include "diagnostics/CrashSpool.h"
#include "diagnostics/SanitizerBuild.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSysInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

using namespace ferrow;

namespace {

const QString clipText = QStringLiteral("clip text that must stay home");

class CrashReportEndToEndTest : public ::testing::Test {
protected:
    // The helper's home is the folder above its own binary, so a module path that slipped
    // into a report would show it.
        QProcessEnvironment environment(quint16 endpointPort) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), helperHome());
        env.insert(QStringLiteral("XDG_STATE_HOME"), dir.filePath(QStringLiteral("state")));
        env.remove(QStringLiteral("FERROW_CRASH_REPORT_URL"));
        if (endpointPort)
            env.insert(QStringLiteral("FERROW_CRASH_REPORT_URL"),
                       QStringLiteral("http://publickey@127.0.0.1:%1/42").arg(endpointPort));
        return env;
    }

    static QString helperHome() { return QFileInfo(QStringLiteral(FERROW_CRASH_HELPER)).absolutePath() + "/.."; }

    // Runs the helper while this thread's event loop keeps serving the collector.
    QProcess &run(const QString &mode, bool withEndpoint) { return run(mode, quint16(withEndpoint ? server.port() : 0)); }

    QProcess &run(const QString &mode, quint16 endpointPort)
    {
        process.setProcessEnvironment(environment(endpointPort));
        process.start(QStringLiteral(FERROW_CRASH_HELPER), {mode});
        EXPECT_TRUE(process.waitForStarted(10000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 30000));
        return process;
    }

    QStringList spooled() const
    {
        return QDir(dir.filePath(QStringLiteral("state/Ferrow/Crashes"))).entryList(QDir::Files);
    }

    test::TempDir dir;
    test::LoopbackCollector server;
    QProcess process;
};

QJsonObject eventOf(const QByteArray &envelope)
{
    const QList<QByteArray> lines = envelope.split('\n');
    EXPECT_GE(lines.size(), 3);
    const QJsonObject item = QJsonDocument::fromJson(lines.value(1)).object();
    EXPECT_EQ(item.value("type").toString(), "event");
    EXPECT_EQ(item.value("length").toInt(), lines.value(2).size());
    return QJsonDocument::fromJson(lines.value(2)).object();
}

// A program's first line of output, run to the end.
QString firstLineOf(const QString &program, const QStringList &arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    EXPECT_TRUE(tool.waitForFinished(30000)) << program.toStdString();
    return QString::fromUtf8(tool.readAllStandardOutput()).section(u'\n', 0, 0).trimmed();
}

QString userName()
{
    const passwd *entry = getpwuid(getuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

} // namespace

TEST_F(CrashReportEndToEndTest, ACrashIsSpooledThenSentScrubbedAtTheNextStart)
{
    QProcess &crashed = run(QStringLiteral("crash"), true);
    EXPECT_EQ(crashed.exitStatus(), QProcess::CrashExit);
    const QStringList waiting = spooled();
    ASSERT_EQ(waiting.size(), 1);
    EXPECT_TRUE(waiting[0].endsWith(".crash"));

    QProcess &sender = run(QStringLiteral("send"), true);
    EXPECT_EQ(sender.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sender.exitCode(), 0);
    ASSERT_EQ(server.requests().size(), 1);
    const test::LoopbackCollector::Request &request = server.requests()[0];
    EXPECT_EQ(request.requestLine, "POST /api/42/envelope/ HTTP/1.1");
    EXPECT_TRUE(request.headers.contains("sentry_key=publickey"));
    EXPECT_TRUE(spooled().isEmpty()) << "a sent report leaves the spool";

    const QJsonObject event = eventOf(request.body);
    EXPECT_EQ(event.value("release").toString(), "com.kestova.ferrow@9.9.9");
    const QJsonObject exception = event.value("exception").toObject().value("values").toArray().at(0).toObject();
    EXPECT_EQ(exception.value("type").toString(), "SIGSEGV");
    const QJsonArray frames = exception.value("stacktrace").toObject().value("frames").toArray();
    EXPECT_GT(frames.size(), 2);
    for (const char *personal : {"user", "server_name", "breadcrumbs", "request", "extra"})
        EXPECT_FALSE(event.contains(personal)) << personal;

    const QString body = QString::fromUtf8(request.body);
    EXPECT_FALSE(body.contains(QDir::cleanPath(helperHome()))) << "no home path";
    EXPECT_FALSE(body.contains(QStringLiteral("/tests/diagnostics"))) << "no module folders";
    EXPECT_FALSE(body.contains(QSysInfo::machineHostName())) << "no host name";
    EXPECT_FALSE(body.contains(clipText));
    EXPECT_FALSE(body.contains("\"vars\"") || body.contains("context_line"));
    const QString user = userName();
    if (user.size() >= 4) {
        EXPECT_FALSE(body.contains("\"" + user + "\"") || body.contains("/" + user + "/")) << "no user name";
    }
}

TEST_F(CrashReportEndToEndTest, AnUncaughtExceptionIsReportedWithItsTextRedacted)
{
    run(QStringLiteral("throw"), true);
    ASSERT_EQ(spooled().size(), 1) << "one report, not a second one for the abort that follows";
    run(QStringLiteral("send"), true);
    ASSERT_EQ(server.requests().size(), 1);
    const QJsonObject exception =
        eventOf(server.requests()[0].body).value("exception").toObject().value("values").toArray().at(0).toObject();
    EXPECT_EQ(exception.value("type").toString(), "std::runtime_error");
    EXPECT_EQ(exception.value("value").toString(), "cannot paste \"<redacted>\"");
}

TEST_F(CrashReportEndToEndTest, TwoThreadsCrashingAtOnceLeaveOneWholeReport)
{
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        QProcess &crashed = run(QStringLiteral("crash2"), true);
        EXPECT_EQ(crashed.exitStatus(), QProcess::CrashExit);
        const QStringList waiting = spooled();
        ASSERT_EQ(waiting.size(), 1) << waiting.join(' ').toStdString();
        EXPECT_TRUE(waiting[0].endsWith(".crash")) << "the second fault must not end the process mid-report";
        QFile::remove(dir.filePath(QStringLiteral("state/Ferrow/Crashes/")) + waiting[0]);
    }
}

TEST_F(CrashReportEndToEndTest, WithoutAnEndpointNothingIsWrittenOrSent)
{
    QProcess &crashed = run(QStringLiteral("crash"), false);
    EXPECT_EQ(crashed.exitStatus(), QProcess::CrashExit);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("state/Ferrow"))));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(CrashReportEndToEndTest, AReportThatCouldNotBeSentWaitsForTheNextStart)
{
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    run(QStringLiteral("crash"), closedPort);
    QProcess &sender = run(QStringLiteral("send"), closedPort);
    EXPECT_EQ(sender.exitCode(), 0);
    const QStringList waiting = spooled();
    ASSERT_EQ(waiting.size(), 1);
    EXPECT_TRUE(waiting[0].endsWith(".crash")) << "back to waiting, not lost";

    run(QStringLiteral("send"), true);
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(spooled().isEmpty());
}

// issue 15: a frame of our own executable arrived as an absolute address of a position-
// independent binary, with no load address or build id, so no server could resolve it.
TEST_F(CrashReportEndToEndTest, TheCrashingFrameResolvesToItsFunctionFromTheBuildsSymbols)
{
    run(QStringLiteral("crash"), true);
    run(QStringLiteral("send"), true);
    ASSERT_EQ(server.requests().size(), 1);
    const QJsonObject event = eventOf(server.requests()[0].body);

    const QString binary = QStringLiteral(FERROW_CRASH_HELPER);
    QJsonObject image;
    for (const QJsonValue &candidate : event["debug_meta"].toObject()["images"].toArray()) {
        if (candidate["code_file"] == "crash_helper")
            image = candidate.toObject();
    }
    ASSERT_FALSE(image.isEmpty()) << "the executable is listed by its file name alone";
    const QString buildId = firstLineOf("sh", {"-c", "readelf -n \"$0\" | sed -n 's/.*Build ID: //p'", binary});
    ASSERT_FALSE(buildId.isEmpty()) << "the build links a build id";
    EXPECT_EQ(image["code_id"].toString(), buildId);

    const QJsonObject exception = event["exception"].toObject()["values"].toArray()[0].toObject();
    const QJsonObject crashing = exception["stacktrace"].toObject()["frames"].toArray().last().toObject();
    EXPECT_EQ(crashing["package"], "crash_helper");
    bool ok = false;
    const quint64 address = crashing["instruction_addr"].toString().toULongLong(&ok, 16);
    ASSERT_TRUE(ok);
    const quint64 base = image["image_addr"].toString().toULongLong(&ok, 16);
    ASSERT_TRUE(ok);
    ASSERT_GE(address, base);
    ASSERT_LT(address, base + quint64(image["image_size"].toInteger()));
    const QString offset = QStringLiteral("0x") + QString::number(address - base, 16);
    EXPECT_EQ(firstLineOf("addr2line", {"-f", "-C", "-e", binary, offset}),
              "(anonymous namespace)::dereferenceNull(int)");
}

// issue 15: only the main thread had an alternate signal stack, so a worker that overflowed
// its stack died without a report.
TEST_F(CrashReportEndToEndTest, AStackOverflowLeavesAReportOnAnyThread)
{
    for (const QString mode : {"overflow", "overflow-worker"}) {
        SCOPED_TRACE(mode.toStdString());
#ifdef FERROW_THREAD_SANITIZER
        // Its runtime starts threads without the alternate signal stack every other build
        // gives them, so there a worker's overflow goes unreported.
        if (mode == "overflow-worker")
            GTEST_SKIP() << "no alternate signal stacks on the thread sanitizer's threads";
#endif
        QProcess &crashed = run(mode, true);
        EXPECT_EQ(crashed.exitStatus(), QProcess::CrashExit);
        const QStringList waiting = spooled();
        ASSERT_EQ(waiting.size(), 1);
        const QString path = dir.filePath(QStringLiteral("state/Ferrow/Crashes/")) + waiting[0];
        const std::optional<CrashEvent> report = CrashSpool::read(path);
        ASSERT_TRUE(report);
        EXPECT_EQ(report->exceptions->at(0).type, "SIGSEGV");
        QFile::remove(path);
    }
}
