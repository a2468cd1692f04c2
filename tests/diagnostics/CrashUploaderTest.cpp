#include "diagnostics/CrashUploader.h"

#include "LoopbackCollector.h"

#include "support/TempDir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

using namespace ferrow;

namespace {

QByteArray reportAt(qint64 time)
{
    return "ferrow-crash 1\ntime " + QByteArray::number(time) +
           "\nrelease r\nkind signal\nsignal 11\ncode 1\naddress 0x0\nframes\n";
}

const QByteArray report = reportAt(QDateTime::currentSecsSinceEpoch());

void writeReport(const CrashSpool &spool, const QString &name, const QByteArray &content = report)
{
    QFile file(spool.folder() + u'/' + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Sends what is waiting once, as one start does, and waits for the answers.
void sendOnce(CrashUploader &uploader, const CrashSpool &spool)
{
    uploader.send(spool.claimPending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return uploader.isIdle(); }));
}

// A TLS setup that fails within the call that connects, as it does where Qt has no TLS
// backend: a stream socket refuses a datagram protocol at once.
class UnusableTls {
public:
    UnusableTls()
    {
        QSslConfiguration datagramOnly = m_saved;
        datagramOnly.setProtocol(QSsl::DtlsV1_2OrLater);
        QSslConfiguration::setDefaultConfiguration(datagramOnly);
    }
    ~UnusableTls() { QSslConfiguration::setDefaultConfiguration(m_saved); }
    UnusableTls(const UnusableTls &) = delete;
    UnusableTls &operator=(const UnusableTls &) = delete;

private:
    const QSslConfiguration m_saved = QSslConfiguration::defaultConfiguration();
};

// A spool in a folder of its own.
class CrashUploaderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(spool.ensure()); }

    QStringList files() const { return QDir(spool.folder()).entryList(QDir::Files); }

    test::TempDir dir;
    const CrashSpool spool{dir.filePath("Crashes")};
};

class CrashUploaderCollectorTest : public CrashUploaderTest {
protected:
    test::LoopbackCollector collector;
    CrashUploader uploader{*CrashEndpoint::parse(QStringLiteral("http://key@127.0.0.1:%1/1").arg(collector.port())),
                           spool, {}};
};

} // namespace

// issue 15: a server error kept a report coming back at every start, without end.
TEST_F(CrashUploaderCollectorTest, AReportTheServerKeepsRefusingIsGivenUpAfterThreeTries)
{
    collector.setStatus(503);
    writeReport(spool, "1-1.crash");
    const QStringList afterEachStart[] = {{"1-1.r1.crash"}, {"1-1.r2.crash"}, {}};
    for (const QStringList &expected : afterEachStart) {
        sendOnce(uploader, spool);
        EXPECT_EQ(files(), expected);
    }
    EXPECT_EQ(collector.requests().size(), 3);
}

// issue 24: "100 Continue" ahead of the answer was taken for a refusal.
TEST_F(CrashUploaderCollectorTest, InterimAnswersAreSkipped)
{
    for (const QByteArray interim : {"HTTP/1.1 100 Continue\r\n\r\n", "HTTP/1.1 102 Processing\r\nX-A: 1\r\n\r\n"}) {
        SCOPED_TRACE(interim.constData());
        collector.setInterimAnswer(interim);
        writeReport(spool, "1-1.crash");
        sendOnce(uploader, spool);
        EXPECT_TRUE(files().isEmpty()) << "taken by the server";
    }
}

TEST_F(CrashUploaderCollectorTest, AWeekOldReportIsDroppedUnsent)
{
    writeReport(spool, "1-1.crash", reportAt(QDateTime::currentSecsSinceEpoch() - 8 * 24 * 3600));
    sendOnce(uploader, spool);
    EXPECT_TRUE(files().isEmpty());
    EXPECT_TRUE(collector.requests().isEmpty());
}

// issue 15: the upload carried the system's Accept-Language and a client's User-Agent.
TEST_F(CrashUploaderCollectorTest, TheUploadCarriesOnlyTheHeadersTheFormatNeeds)
{
    writeReport(spool, "1-1.crash");
    sendOnce(uploader, spool);
    ASSERT_EQ(collector.requests().size(), 1);
    QStringList names;
    for (const QByteArray &line : collector.requests()[0].headers.split('\n')) {
        if (const qsizetype colon = line.indexOf(':'); colon > 0)
            names.append(QString::fromLatin1(line.left(colon)).toLower());
    }
    names.sort();
    EXPECT_EQ(names, QStringList({"connection", "content-length", "content-type", "host", "x-sentry-auth"}));
    EXPECT_TRUE(files().isEmpty()) << "taken by the server";
}

// Closing the layer while a report is on its way (the application quitting) must not cost
// the report: it waits for the next start. Withdrawn consent removes it through the spool.
TEST_F(CrashUploaderTest, AReportInFlightWhenAbandonedWaitsForTheNextStart)
{
    writeReport(spool, "1-1.crash");

    QTcpServer silent; // takes the request and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QByteArray received;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        QTcpSocket *socket = silent.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, [&received, socket] { received += socket->readAll(); });
    });
    const auto endpoint = CrashEndpoint::parse(QStringLiteral("http://key@127.0.0.1:%1/1").arg(silent.serverPort()));
    ASSERT_TRUE(endpoint);

    CrashUploader uploader(*endpoint, spool, {});
    uploader.send(spool.claimPending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.contains("SIGSEGV"); }));
    EXPECT_FALSE(uploader.isIdle());

    uploader.abandon();
    EXPECT_TRUE(uploader.isIdle());
    EXPECT_EQ(files(), QStringList{"1-1.crash"});
}

// issue 24: a request that failed within its constructor ended before the uploader listened,
// so the upload never ended and every quit waited for its time-out.
TEST_F(CrashUploaderTest, ARequestThatFailsAtOnceStillEndsTheUpload)
{
    writeReport(spool, "1-1.crash");
    const auto endpoint = CrashEndpoint::parse(QStringLiteral("https://key@127.0.0.1:9/1"));
    ASSERT_TRUE(endpoint);

    const UnusableTls tls;
    CrashUploader uploader(*endpoint, spool, {});
    uploader.send(spool.claimPending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return uploader.isIdle(); }));
    EXPECT_EQ(files(), QStringList{"1-1.crash"}) << "waits for the next start";
}
