#include "diagnostics/CrashUploader.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

using namespace ferrow;

namespace {

const QByteArray report = "ferrow-crash 1\ntime 1\nrelease r\nkind signal\nsignal 11\ncode 1\naddress 0x0\nframes\n";

} // namespace

// Closing the layer while a report is on its way (the application quitting) must not cost
// the report: it waits for the next start. Withdrawn consent removes it through the spool.
TEST(CrashUploaderTest, AReportInFlightWhenAbandonedWaitsForTheNextStart)
{
    test::TempDir dir;
    const CrashSpool spool(dir.filePath("Crashes"));
    ASSERT_TRUE(spool.ensure());
    QFile file(spool.folder() + "/1-1.crash");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(report);
    file.close();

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
    EXPECT_EQ(QDir(spool.folder()).entryList(QDir::Files), QStringList{"1-1.crash"});
}
