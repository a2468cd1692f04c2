#include "diagnostics/CrashSpool.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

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
                                "image 0x55d0c0000000 8192 c720d41251687a6221fa750c61009324acff40fb tavrin\n"
                                "image 0x7f0000000000 4096 - /home/al/lib/libx.so\n"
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

    ASSERT_EQ(event->images.size(), 2);
    const CrashImage &executable = event->images[0];
    EXPECT_EQ(executable.codeFile, "tavrin");
    EXPECT_EQ(executable.address, 0x55d0c0000000u);
    EXPECT_EQ(executable.size, 8192u);
    EXPECT_EQ(executable.debugId(), "12d420c7-6851-627a-21fa-750c61009324") << "a little-endian GUID";
    EXPECT_EQ(event->images[1].codeFile, "libx.so") << "never the folder";
    EXPECT_TRUE(event->images[1].debugId().isEmpty());

    const QJsonObject image = event->toJson()["debug_meta"].toObject()["images"].toArray()[0].toObject();
    EXPECT_EQ(image["type"], "elf");
    EXPECT_EQ(image["image_addr"], "0x55d0c0000000");
    EXPECT_EQ(image["image_size"], 8192);
    EXPECT_EQ(image["code_id"], "c720d41251687a6221fa750c61009324acff40fb");
    EXPECT_EQ(image["debug_id"], "12d420c7-6851-627a-21fa-750c61009324");
}

// issue 15: a "*.crash" link sent an outside file, and a huge file became a report of
// 16,642 frames.
TEST(CrashSpoolTest, ReadsOnlyRegularFilesOfOursOfAReportsSize)
{
    test::TempDir dir;
    const QString outside = dir.filePath("outside.txt");
    write(outside, signalReport);
    const QString path = dir.filePath("1-1.sending");
    struct Case {
        const char *name;
        std::function<bool()> make;
    };
    const Case cases[] = {
        {"a link to a report", [&] { return QFile::link(outside, path); }},
        {"a FIFO", [&] { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }},
        {"a folder", [&] { return QDir().mkdir(path); }},
        {"larger than any report",
         [&] {
             write(path, signalReport);
             return QFile::resize(path, (1 << 20) + 1);
         }},
        {"another user's file (needs root to make)",
         [&] {
             write(path, signalReport);
             return ::geteuid() == 0 && ::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        QDir().rmdir(path);
        if (!c.make())
            continue;
        EXPECT_FALSE(CrashSpool::read(path));
    }
    QFile::remove(path);
    write(path, signalReport);
    EXPECT_TRUE(CrashSpool::read(path)) << "the same content as a file of ours is read";
}

TEST(CrashSpoolTest, KeepsTheCrashingEndOfAtMost64Frames)
{
    test::TempDir dir;
    QByteArray content = "ferrow-crash 1\ntime 1\nkind signal\nsignal 11\ncode 1\naddress 0x0\nframes\n";
    for (int i = 0; i < 200; ++i)
        content += "[0x" + QByteArray::number(i + 1, 16) + "]\n";
    write(dir.filePath("1-1.sending"), content);
    const std::optional<CrashEvent> event = CrashSpool::read(dir.filePath("1-1.sending"));
    ASSERT_TRUE(event);
    const QList<CrashFrame> &frames = event->exceptions->at(0).stackTrace->frames;
    ASSERT_EQ(frames.size(), 64);
    EXPECT_EQ(frames.last().instructionAddress, "0x1") << "the crashing frame";
    EXPECT_EQ(frames.first().instructionAddress, "0x40");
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
