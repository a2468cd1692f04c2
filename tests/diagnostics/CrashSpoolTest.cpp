#include "diagnostics/CrashSpool.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace ferrow;

namespace {

void write(const QString &path, const QByteArray &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

const QByteArray signalReport = "ferrow-crash 1\n"
                                "time 1700000000\n"
                                "release com.kestova.ferrow@1.0\n"
                                "server_name al-laptop\n"
                                "kind signal\nsignal 11\ncode 1\naddress 0x0000000000000010\n"
                                "breadcrumb copied\\nline two\n"
                                "frames\n"
                                "/home/al/bin/tavrin(_ZN6ferrow12PasteService5pasteEv+0x1a)[0x55d0c0de]\n"
                                "/lib/x86_64-linux-gnu/libc.so.6(+0x2724a)[0x7f00]\n"
                                "[0x1234]\n";

} // namespace

TEST(CrashSpoolTest, ReadsASignalReportInSentryShape)
{
    test::TempDir dir;
    const QString path = dir.filePath("1-2.sending");
    write(path, signalReport);
    const std::optional<CrashEvent> event = CrashSpool::read(path);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->eventId.size(), 32);
    EXPECT_EQ(event->timestamp, 1700000000);
    EXPECT_EQ(event->release, "com.kestova.ferrow@1.0");
    EXPECT_EQ(event->serverName, "al-laptop");
    ASSERT_TRUE(event->breadcrumbs);
    EXPECT_EQ(event->breadcrumbs->at(0).message, "copied\nline two");
    ASSERT_TRUE(event->exceptions);
    const CrashException &exception = event->exceptions->at(0);
    EXPECT_EQ(exception.type, "SIGSEGV");
    EXPECT_EQ(exception.value, "SIGSEGV at 0x0000000000000010");
    ASSERT_TRUE(exception.stackTrace);
    const QList<CrashFrame> &frames = exception.stackTrace->frames;
    ASSERT_EQ(frames.size(), 3);
    EXPECT_EQ(frames[2].function, "ferrow::PasteService::paste()") << "crashing frame last, demangled";
    EXPECT_EQ(frames[2].package, "tavrin") << "the module's file name, never its folder";
    EXPECT_EQ(frames[2].instructionAddress, "0x55d0c0de");
    EXPECT_EQ(frames[1].package, "libc.so.6");
    EXPECT_TRUE(frames[1].function.isEmpty());
    EXPECT_TRUE(frames[0].package.isEmpty());
}

TEST(CrashSpoolTest, RefusesWhatIsNotAReport)
{
    test::TempDir dir;
    for (const QByteArray &content : {QByteArray(), QByteArray("hello\n"), QByteArray("ferrow-crash 1\ntime 1\n")}) {
        write(dir.filePath("x.sending"), content);
        EXPECT_FALSE(CrashSpool::read(dir.filePath("x.sending"))) << content.constData();
    }
    EXPECT_FALSE(CrashSpool::read(dir.filePath("missing.sending")));
}

TEST(CrashSpoolTest, ClaimsBeforeReadingAndDropsWhatACrashedReaderLeft)
{
    test::TempDir dir;
    const CrashSpool spool(dir.filePath("Crashes"));
    ASSERT_TRUE(spool.ensure());
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                        QFile::WriteOther | QFile::ExeOther;
    EXPECT_FALSE(QFile::permissions(spool.folder()) & others) << "the folder is the user's alone";
    write(spool.folder() + "/1-1.crash", signalReport);
    write(spool.folder() + "/0-9.sending", signalReport); // a reader died on it
    write(spool.folder() + "/2-2.tmp", "ferrow-crash 1\n"); // the handler did not finish

    const QStringList claimed = spool.claimPending();
    ASSERT_EQ(claimed.size(), 1);
    EXPECT_TRUE(claimed[0].endsWith("/1-1.sending"));
    EXPECT_EQ(QDir(spool.folder()).entryList(QDir::Files), QStringList({"1-1.sending", "2-2.tmp"}));

    spool.release(claimed[0]);
    EXPECT_EQ(QDir(spool.folder()).entryList(QDir::Files), QStringList({"1-1.crash", "2-2.tmp"}));

    spool.discardAll();
    EXPECT_TRUE(QDir(spool.folder()).entryList(QDir::Files).isEmpty());
}
