#include "diagnostics/CrashReporter.h"
#include "diagnostics/FakeCrashSdk.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace ferrow;

namespace {

// The endpoint is read once per process, at the first start; set it before any test runs.
const bool endpointConfigured = qputenv("FERROW_CRASH_REPORT_URL", "https://publickey@crash.example.invalid/7");

QString home()
{
    return qEnvironmentVariable("HOME");
}

CrashStackTrace trace()
{
    CrashFrame frame;
    frame.function = QStringLiteral("ferrow::PasteService::paste()");
    frame.package = QStringLiteral("tavrin");
    frame.instructionAddress = QStringLiteral("0x1234");
    frame.fileName = home() + QStringLiteral("/src/PasteService.cpp");
    frame.vars = QJsonObject{{QStringLiteral("text"), QStringLiteral("clip text")}};
    frame.contextLine = QStringLiteral("paste(text);");
    frame.preContext = QStringList{QStringLiteral("auto text = clip.text;")};
    frame.postContext = QStringList{QStringLiteral("}")};
    CrashFrame caller;
    caller.function = QStringLiteral("main");
    return {{caller, frame}};
}

class CrashReporterTest : public ::testing::Test {
protected:
    void SetUp() override { CrashReporter::setSdk(&sdk); }
    void TearDown() override
    {
        CrashReporter::stop();
        CrashReporter::setSdk(nullptr);
    }

    FakeCrashSdk sdk;
};

} // namespace

TEST(CrashReporterSanitizeTest, ClearsPersonalPartsAndScrubsTheRest)
{
    ASSERT_TRUE(endpointConfigured);
    CrashEvent event;
    event.eventId = QStringLiteral("0123456789abcdef0123456789abcdef");
    event.release = QStringLiteral("com.kestova.ferrow@1.0");
    event.user = QJsonObject{{QStringLiteral("username"), QStringLiteral("al")}};
    event.serverName = QStringLiteral("al-laptop");
    event.breadcrumbs = QList<CrashBreadcrumb>{{QStringLiteral("clip"), QStringLiteral("copied")}};
    event.request = QJsonObject{{QStringLiteral("url"), QStringLiteral("https://x.io/")}};
    event.extra = QJsonObject{{QStringLiteral("clip"), QStringLiteral("secret")}};
    event.message = CrashMessage{QStringLiteral("paste \"clip\" for al@example.com"), QStringLiteral("paste %s"),
                                 {QStringLiteral("clip")}};
    event.exceptions = QList<CrashException>{{QStringLiteral("ferrow::Failure"), QStringLiteral("open '") + home() +
                                                  QStringLiteral("/x' failed"), {}, trace()}};
    event.threads = QList<CrashThread>{{QStringLiteral("1"), QStringLiteral("main"), true, trace()},
                                       {QStringLiteral("2"), {}, false, std::nullopt}};

    CrashEvent &same = CrashReporter::sanitize(event);
    EXPECT_EQ(&same, &event) << "changed in place, never withheld";
    EXPECT_FALSE(event.user || event.serverName || event.breadcrumbs || event.request || event.extra);
    ASSERT_TRUE(event.message);
    EXPECT_EQ(event.message->formatted, "paste \"<redacted>\" for <email>");
    EXPECT_TRUE(event.message->templateText.isEmpty() && event.message->params.isEmpty());
    EXPECT_EQ(event.exceptions->at(0).value, "open '<redacted>' failed");
    EXPECT_EQ(event.exceptions->at(0).type, "ferrow::Failure");

    for (const CrashStackTrace &scrubbed : {*event.exceptions->at(0).stackTrace, *event.threads->at(0).stackTrace}) {
        ASSERT_EQ(scrubbed.frames.size(), 2);
        EXPECT_EQ(scrubbed.frames[0].function, "main") << "order kept";
        const CrashFrame &frame = scrubbed.frames[1];
        EXPECT_EQ(frame.fileName, "~/src/PasteService.cpp");
        EXPECT_FALSE(frame.vars || frame.contextLine || frame.preContext || frame.postContext);
        EXPECT_EQ(frame.function, "ferrow::PasteService::paste()");
        EXPECT_EQ(frame.instructionAddress, "0x1234");
    }
    EXPECT_FALSE(event.threads->at(1).stackTrace);
    EXPECT_EQ(event.release, "com.kestova.ferrow@1.0");
}

TEST(CrashReporterSanitizeTest, AReportWithOnlyPersonalPartsKeepsTheRest)
{
    CrashEvent event;
    event.eventId = QStringLiteral("0123456789abcdef0123456789abcdef");
    event.timestamp = 1700000000;
    const QJsonObject bare = event.toJson();
    event.user = QJsonObject{{QStringLiteral("id"), QStringLiteral("1")}};
    event.serverName = QStringLiteral("host");
    event.breadcrumbs = QList<CrashBreadcrumb>{};
    event.request = QJsonObject{};
    event.extra = QJsonObject{};
    EXPECT_EQ(CrashReporter::sanitize(event).toJson(), bare);
}

TEST_F(CrashReporterTest, StartsOnceWithTheFixedOptions)
{
    CrashReporter::start(QStringLiteral("com.kestova.ferrow@1.2"));
    CrashReporter::start(QStringLiteral("com.kestova.ferrow@other"));
    ASSERT_TRUE(CrashReporter::isRunning());
    ASSERT_EQ(sdk.startedWith.size(), 1) << "a second start does nothing";

    const CrashOptions &options = sdk.startedWith[0];
    EXPECT_EQ(options.dsn, "https://publickey@crash.example.invalid/7");
    EXPECT_EQ(options.releaseName, "com.kestova.ferrow@1.2");
    EXPECT_FALSE(options.sendDefaultPii);
    EXPECT_EQ(options.tracesSampleRate, 0.0);
    EXPECT_FALSE(options.enableAutoPerformanceTracing || options.enableAutoBreadcrumbTracking ||
                 options.enableNetworkBreadcrumbs);
    EXPECT_EQ(options.maxBreadcrumbs, 0);
    ASSERT_TRUE(options.beforeBreadcrumb && options.beforeSend);
    EXPECT_FALSE(options.beforeBreadcrumb({QStringLiteral("ui"), QStringLiteral("clicked")}));

    CrashEvent event;
    event.serverName = QStringLiteral("host");
    const std::optional<CrashEvent> sent = options.beforeSend(event);
    ASSERT_TRUE(sent) << "the hook never withholds a report";
    EXPECT_FALSE(sent->serverName);
}

TEST_F(CrashReporterTest, StopClosesOnlyWhatRunsAndAlwaysDropsUnsentReports)
{
    CrashReporter::stop();
    EXPECT_EQ(sdk.closeCount, 0) << "stop while off closes nothing";
    EXPECT_EQ(sdk.discardCount, 1) << "reporting off keeps no reports";

    CrashReporter::start(QStringLiteral("r@1"));
    CrashReporter::stop();
    EXPECT_FALSE(CrashReporter::isRunning());
    EXPECT_EQ(sdk.closeCount, 1);
    EXPECT_EQ(sdk.discardCount, 2);

    CrashReporter::start(QStringLiteral("r@2"));
    EXPECT_EQ(sdk.startedWith.size(), 2) << "after a stop, a start configures again";
    EXPECT_EQ(sdk.startedWith[1].releaseName, "r@2");
}

TEST_F(CrashReporterTest, WithoutALayerOrOneThatCannotStartTheReporterStaysOff)
{
    CrashReporter::setSdk(nullptr);
    CrashReporter::start(QStringLiteral("r@1"));
    EXPECT_FALSE(CrashReporter::isRunning()) << "a process that composed no layer never reports";
    CrashReporter::setSdk(&sdk);

    sdk.failStart = true;
    CrashReporter::start(QStringLiteral("r@1"));
    EXPECT_FALSE(CrashReporter::isRunning());
    CrashReporter::stop();
    EXPECT_EQ(sdk.closeCount, 0);
}
