/*
 * Drives ClipboardMonitor through the AppFixture environment: the fake pasteboard simulates copies
 * by other programs, poll() or the running monitor picks them up, and the repository's recent list
 * shows what was stored. The tests cover duplicates, skipping the app's own writes, sensitive
 * markers and the ignore list, source attribution, which representation is read, storing images
 * and large texts on the capture worker in copy order, pause and resume, failed captures, log
 * wording, and what the pasteboard still serves once its owner is gone.
 */
#include "AppFixture.h"
#include "support/LogCapture.h"

#include "support/TestImages.h"
#include "app/PasteboardReader.h"
#include "store/ContentHasher.h"

#include <QTest>

using namespace ferrow;

namespace {

class ClipboardMonitorTest : public test::AppFixture {
protected:
    // recent(100) returns the newest first, so index 0 and front() are the latest capture; 100
    // exceeds every count these tests reach.
    QList<ClipboardItem> history() const { return items().recent(100); }
};

} // namespace

TEST_F(ClipboardMonitorTest, CapturesCopiesAfterLaunchWithTheirSource)
{
    // This copy is made before environment() builds the monitor, so it is what the clipboard held
    // at creation, and the following poll must leave it alone.
    pasteboard.simulateForeignCopy({{"text/plain", "before launch"}});
    environment().monitor().poll();
    EXPECT_TRUE(history().isEmpty()) << "what the clipboard held at launch is never captured";

    copyText(QStringLiteral("  hello  "));
    const ClipboardItem first = history().value(0);
    EXPECT_EQ(first.createdAt, first.updatedAt) << "a new clip is dated once";
    // Copying identical content again bumps the existing row instead of adding one, as the size
    // check below shows.
    copyText(QStringLiteral("  hello  "));
    const auto clips = history();
    ASSERT_EQ(clips.size(), 1) << "the same text twice is one clip";
    EXPECT_EQ(clips[0].text, "  hello  ") << "stored untrimmed";
    EXPECT_EQ(clips[0].sourceAppBundleID, "org.gnome.TextEditor");
    EXPECT_EQ(clips[0].sourceAppName, "Text Editor");
    // A copy again is an edit: stamped after the version it bumps, even within the same
    // millisecond, so it syncs.
    EXPECT_GT(clips[0].updatedAt, first.updatedAt);
    EXPECT_TRUE(environment().monitor().lastCaptureDate().has_value());
}

TEST_F(ClipboardMonitorTest, SkipsItsOwnWriteExactlyOnce)
{
    ClipboardMonitor &monitor = environment().monitor();
    // The mark is the change count the app's own write is about to produce, one past the current
    // count; the poll that sees exactly that count skips it and clears the mark.
    monitor.setSuppressedChangeCount(pasteboard.changeCount() + 1);
    auto own = std::make_unique<QMimeData>();
    own->setText(QStringLiteral("pasted back"));
    pasteboard.write(std::move(own));
    monitor.poll();
    EXPECT_TRUE(history().isEmpty());
    EXPECT_FALSE(monitor.suppressedChangeCount().has_value()) << "the mark is consumed";

    copyText(QStringLiteral("next copy"));
    EXPECT_EQ(history().size(), 1);

    // An own write and a foreign copy between two ticks: the foreign one wins, the mark stays.
    monitor.setSuppressedChangeCount(pasteboard.changeCount() + 1);
    // The own write raises the count to the mark, then copyText raises it once more, so the poll
    // sees a later count than the mark, captures the foreign copy and leaves the mark set.
    pasteboard.write(std::make_unique<QMimeData>());
    copyText(QStringLiteral("foreign"));
    EXPECT_EQ(history().front().text, "foreign");
    EXPECT_TRUE(monitor.suppressedChangeCount().has_value());
}

TEST_F(ClipboardMonitorTest, HonoursMarkersAndTheIgnoreList)
{
    // The filter lists one bundle ID. The first copy carries a password-manager hint, the second a
    // concealed marker type, and the third comes from the listed app, so none of the three is
    // stored.
    environment().monitor().setFilter(SensitiveContentFilter{{QStringLiteral("org.keepassxc.KeePassXC")}});
    copyText(QStringLiteral("secret"), {{"x-kde-passwordManagerHint", "secret"}});
    copyText(QStringLiteral("secret"), {{"org.nspasteboard.ConcealedType", ""}});
    sourceApps.setCurrent(SourceApp{QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("KeePassXC"), {}});
    copyText(QStringLiteral("from an ignored app"));
    EXPECT_TRUE(history().isEmpty());

    // An empty SourceApp has no bundle ID, so the filter has nothing to match and the same text is
    // captured.
    sourceApps.setCurrent(SourceApp{});
    copyText(QStringLiteral("from an ignored app"));
    EXPECT_EQ(history().size(), 1) << "the same content from elsewhere is captured";
}

// Issue 17: the program owning the clipboard is the source, whatever window is in front.
TEST_F(ClipboardMonitorTest, TheClipboardOwnerIsTheSourceAndIsWhatTheIgnoreListTests)
{
    const SourceApp vault{QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("KeePassXC"), {}};
    const SourceApp writer{QStringLiteral("org.example.Writer"), QStringLiteral("Writer"), {}};
    environment().monitor().setFilter(SensitiveContentFilter{{*vault.bundleID}});
    sourceApps.setClipboardOwner(vault); // in the background, behind the text editor
    copyText(QStringLiteral("password"));
    EXPECT_TRUE(history().isEmpty());

    // Now the ignored app is in front but another program owns the clipboard; the copy is captured
    // and attributed to the owner, not to the front window.
    sourceApps.setCurrent(vault);
    sourceApps.setClipboardOwner(writer);
    copyText(QStringLiteral("notes"));
    ASSERT_EQ(history().size(), 1);
    EXPECT_EQ(history().front().sourceAppBundleID, writer.bundleID);
    EXPECT_EQ(history().front().sourceAppName, writer.name);
}

TEST_F(ClipboardMonitorTest, ReadsOnlyTheChosenRepresentation)
{
    environment();
    // Clears any requests made while the environment was built, so only the idle poll below is
    // counted.
    pasteboard.clearDataRequests();
    environment().monitor().poll();
    EXPECT_TRUE(pasteboard.dataRequests().isEmpty()) << "an idle poll transfers nothing";

    // With PNG and HTML also on offer, only the plain text is fetched; dataRequests lists every
    // type whose data was read.
    copyText(QStringLiteral("words"), {{"image/png", test::pngOf(Qt::blue)}, {"text/html", "<b>words</b>"}});
    EXPECT_EQ(pasteboard.dataRequests(), QStringList{"text/plain"});
}

TEST_F(ClipboardMonitorTest, KeepsOneFilePerImageAndHashesTheReencodedPng)
{
    const QByteArray png = test::pngOf(Qt::green, 8);
    pasteboard.simulateForeignCopy({{"image/png", png}});
    environment().monitor().poll();
    // The second copy lists an empty BMP ahead of the same PNG. Because the hash is taken of the
    // re-encoded PNG, both copies match and form one clip.
    pasteboard.simulateForeignCopy({{"image/bmp", QByteArray()}, {"image/png", png}});
    environment().monitor().poll();
    ASSERT_TRUE(settleCaptures());
    const auto clips = history();
    ASSERT_EQ(clips.size(), 1);
    EXPECT_EQ(clips[0].contentType, ContentType::Image);
    EXPECT_FALSE(clips[0].text.has_value());
    EXPECT_EQ(blobFiles(), QStringList{*clips[0].blobPath}) << "the duplicate's new file is removed again";
    // byteSize equals the length of the stored file.
    EXPECT_EQ(blobs.read(*clips[0].blobPath).size(), clips[0].byteSize);

    // Once stored, the file is the row's alone: deleting the clip lets the sweep take it.
    items().remove(clips[0].id);
    // collectGarbage returns how many unreferenced files it deleted: here just the one the removed
    // row held.
    EXPECT_EQ(blobs.collectGarbage(items().referencedBlobNames()), 1);
    EXPECT_TRUE(blobFiles().isEmpty());
}

TEST_F(ClipboardMonitorTest, PauseCapturesOnlyTheLastCopyOnResume)
{
    ClipboardMonitor &monitor = environment().monitor();
    monitor.start(timings.capturePoll);
    // A second start while running leaves the monitor running, without failing.
    monitor.start(timings.capturePoll);
    EXPECT_TRUE(monitor.isRunning());
    monitor.stop();
    // Three copies while stopped only move the change count; nothing polls them.
    for (const char *text : {"one", "two", "three"})
        pasteboard.simulateForeignCopy({{"text/plain", text}});
    EXPECT_TRUE(history().isEmpty());
    // After the restart the first poll sees only what the pasteboard holds now, so "three" is the
    // single clip stored.
    monitor.start(timings.capturePoll);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !history().isEmpty(); }, 2000));
    EXPECT_EQ(history().size(), 1);
    EXPECT_EQ(history().front().text, "three");
    monitor.stop();
}

TEST_F(ClipboardMonitorTest, AFailedCaptureRecordsNothing)
{
    environment();
    QDir(blobs.root()).removeRecursively(); // the blob folder vanished under us
    pasteboard.simulateForeignCopy({{"image/png", test::pngOf(Qt::red)}});
    // The image needs a blob file, so storing it fails on the worker; no row appears and
    // lastCaptureDate stays unset.
    environment().monitor().poll();
    ASSERT_TRUE(settleCaptures());
    EXPECT_TRUE(history().isEmpty());
    EXPECT_FALSE(environment().monitor().lastCaptureDate().has_value());

    // Text needs no blob file, so this copy shows that the failure does not stop later polls.
    copyText(QStringLiteral("text needs no blob"));
    EXPECT_EQ(history().size(), 1) << "the next change is polled normally";
}

TEST_F(ClipboardMonitorTest, LogsInTheWordsTheJournalIsSearchedFor)
{
    ClipboardMonitor &monitor = environment().monitor();
    // LogCapture collects the capture category's messages while it is in scope.
    test::LogCapture log("com.kestova.ferrow.capture");
    monitor.start(std::chrono::milliseconds(300));
    // The repeated start and stop check which calls log: the second start logs nothing, and each
    // stop logs.
    monitor.start(std::chrono::milliseconds(300));
    monitor.stop();
    monitor.stop();
    // The concealed copy logs the skip line; the removed blob folder then makes the image capture
    // fail, which gives the fifth line.
    copyText(QStringLiteral("secret"), {{"org.nspasteboard.ConcealedType", ""}});
    QDir(blobs.root()).removeRecursively();
    pasteboard.simulateForeignCopy({{"image/png", test::pngOf(Qt::red)}});
    monitor.poll();
    ASSERT_TRUE(settleCaptures());

    ASSERT_EQ(log.lines().size(), 5) << log.lines().join(QLatin1Char('|')).toStdString();
    // The 300 ms interval is logged in seconds with six decimals.
    EXPECT_EQ(log.lines()[0], "Clipboard monitor started at 0.300000s") << "a second start is a no-op";
    EXPECT_EQ(log.lines()[1], "Clipboard monitor stopped");
    EXPECT_EQ(log.lines()[2], "Clipboard monitor stopped") << "also when not running";
    EXPECT_EQ(log.lines()[3], "Skipped a copy: sensitive type or ignored app");
    EXPECT_TRUE(log.lines()[4].startsWith(QLatin1String("Capture failed: "))) << log.lines()[4].toStdString();
}

TEST_F(ClipboardMonitorTest, EveryChangeIsCheckedAtOnceNotOnlyAtTheTick)
{
    ClipboardMonitor &monitor = environment().monitor();
    // With an hour-long interval, any capture in this loop comes from reacting to the change
    // itself during processEvents, not from the timer.
    monitor.start(std::chrono::hours(1)); // the fallback tick never comes in this test
    const QStringList copies{"one", "two", "three", "four"};
    for (const QString &text : copies) {
        pasteboard.simulateForeignCopy({{"text/plain", text.toUtf8()}});
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(settleCaptures());
    QStringList recorded;
    for (const ClipboardItem &clip : history())
        recorded.prepend(*clip.text);
    EXPECT_EQ(recorded, copies) << "all recorded, in the order copied";

    monitor.stop();
    pasteboard.simulateForeignCopy({{"text/plain", "while paused"}});
    QCoreApplication::processEvents();
    EXPECT_EQ(history().size(), copies.size()) << "a paused monitor does not react to changes";
}

TEST_F(ClipboardMonitorTest, TheIgnoreListAppliesAsSoonAsTheSettingChanges)
{
    sourceApps.setCurrent(SourceApp{QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("KeePassXC"), {}});
    copyText(QStringLiteral("before"));
    // Changing the setting reaches the monitor's filter without calling setFilter; clearing the
    // list lifts it again for the next copy.
    environment().settings().setIgnoredBundleIDs({QStringLiteral("org.keepassxc.KeePassXC")});
    copyText(QStringLiteral("while ignored"));
    environment().settings().setIgnoredBundleIDs({});
    copyText(QStringLiteral("after"));

    QStringList recorded;
    for (const ClipboardItem &clip : history())
        recorded.prepend(*clip.text);
    EXPECT_EQ(recorded, (QStringList{"before", "after"}));
}

TEST_F(ClipboardMonitorTest, ImagesArePreparedOffTheMainThreadAndKeepTheirPlaceInLine)
{
    // 120 bytes that declare 5700 x 5700 pixels: decoding and re-encoding take seconds.
    const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"5700\" height=\"5700\">"
                           "<rect width=\"5700\" height=\"5700\"/></svg>";
    ClipboardMonitor &monitor = environment().monitor();
    pasteboard.simulateForeignCopy({{"image/svg+xml", svg}});
    // poll() hands the SVG to the worker and returns while the decode is still under way.
    monitor.poll();
    EXPECT_TRUE(monitor.hasPendingCaptures()) << "the poll returned before the image was decoded";
    // The text is read at once but queued behind the image, so nothing is stored until the image
    // is.
    copyTextWithoutWaiting(QStringLiteral("copied after the image"));
    EXPECT_TRUE(history().isEmpty()) << "the text waits for the image copied before it";

    // The long limit allows for a decode that takes seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !monitor.hasPendingCaptures(); }, 30000));
    const auto clips = history();
    ASSERT_EQ(clips.size(), 2);
    EXPECT_EQ(clips[0].text, "copied after the image");
    EXPECT_EQ(clips[1].contentType, ContentType::Image) << "a solid square is a small PNG, so it is kept";
    EXPECT_LE(clips[1].byteSize, PasteboardReader::kMaxImageBytes);
    EXPECT_EQ(clips[1].createdAt, clips[1].updatedAt);
    EXPECT_LE(clips[1].createdAt, clips[0].createdAt) << "stamped when copied, not when decoded";
}

TEST_F(ClipboardMonitorTest, CapturedContentOutlivesItsOwnerButConcealedContentDoesNot)
{
    copyText(QStringLiteral("keep me"));
    // simulateOwnerGone models the copying program exiting. The captured text stays pasteable and
    // the change count does not move.
    const qint64 count = pasteboard.changeCount();
    pasteboard.simulateOwnerGone();
    EXPECT_EQ(pasteboard.changeCount(), count) << "what can be pasted did not change";
    EXPECT_EQ(pasteboard.data(QStringLiteral("text/plain")), "keep me");
    // Nothing changed, so this poll adds no clip.
    environment().monitor().poll();
    EXPECT_EQ(history().size(), 1);

    const QByteArray png = test::pngOf(Qt::red, 8);
    pasteboard.simulateForeignCopy({{"image/png", png}});
    environment().monitor().poll();
    ASSERT_TRUE(settleCaptures());
    pasteboard.simulateOwnerGone();
    EXPECT_EQ(pasteboard.data(QStringLiteral("image/png")), blobs.read(*history().front().blobPath))
        << "the image is served as the PNG it was stored as";

    copyText(QStringLiteral("hunter2"), {{"x-kde-passwordManagerHint", "secret"}});
    // keptContent is what is served after the owner leaves; a concealed copy leaves it null.
    EXPECT_EQ(pasteboard.keptContent(), nullptr);
    pasteboard.simulateOwnerGone();
    EXPECT_TRUE(pasteboard.types().isEmpty()) << "concealed content is never offered again";

    sourceApps.setCurrent(SourceApp{QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("KeePassXC"), {}});
    environment().monitor().setFilter(SensitiveContentFilter{{QStringLiteral("org.keepassxc.KeePassXC")}});
    copyText(QStringLiteral("from an ignored app"));
    EXPECT_EQ(pasteboard.keptContent(), nullptr) << "nor is what the filter refused";
}

namespace {

// A text just too large to be stored on the main thread.
QByteArray largeText()
{
    // One byte over the limit sends the text to the worker. The first and last bytes differ from
    // the filler, so the stored text shows both ends intact.
    QByteArray text(ClipboardMonitor::kMainThreadTextBytes + 1, 'x');
    text.front() = '<';
    text.back() = '>';
    return text;
}

} // namespace

TEST_F(ClipboardMonitorTest, LargeTextsAreStoredOffTheMainThreadInCopyOrder)
{
    ClipboardMonitor &monitor = environment().monitor();
    const QByteArray large = largeText();
    // Above kMainThreadTextBytes the poll queues the text for the worker instead of storing it
    // during the poll.
    pasteboard.simulateForeignCopy({{"text/plain", large}});
    monitor.poll();
    EXPECT_TRUE(monitor.hasPendingCaptures()) << "the poll returned before the text was stored";
    copyText(QStringLiteral("copied after the large text"));
    ASSERT_TRUE(settleCaptures());

    auto clips = history();
    ASSERT_EQ(clips.size(), 2);
    EXPECT_EQ(clips[0].text, "copied after the large text") << "stored after the text copied before it";
    EXPECT_EQ(clips[1].contentType, ContentType::Text);
    EXPECT_EQ(clips[1].text, QString::fromLatin1(large));
    EXPECT_EQ(clips[1].byteSize, large.size());
    // The hash is of the copied bytes, the same value a later identical copy is matched by.
    EXPECT_EQ(clips[1].contentHash, ContentHasher::hash(QByteArrayView(large)));
    EXPECT_EQ(clips[1].createdAt, clips[1].updatedAt);
    EXPECT_LE(clips[1].createdAt, clips[0].createdAt) << "stamped when copied, not when stored";
    EXPECT_TRUE(monitor.lastCaptureDate().has_value());

    // The same large text again goes through the worker, matches the stored row and moves it to
    // the top instead of adding a row.
    pasteboard.simulateForeignCopy({{"text/plain", large}});
    monitor.poll();
    ASSERT_TRUE(settleCaptures());
    clips = history();
    ASSERT_EQ(clips.size(), 2) << "the same large text again is one clip";
    EXPECT_EQ(clips[0].text, QString::fromLatin1(large)) << "moved to the top";
}

TEST_F(ClipboardMonitorTest, LargeRichAndBlankTextsKeepTheirRulesOnTheWorker)
{
    ClipboardMonitor &monitor = environment().monitor();
    const QByteArray rtf = "{\\rtf1\\ansi " + largeText() + "}";
    // Both RTF payloads exceed the main-thread limit; the blank one wraps nothing but spaces.
    const QByteArray blankRtf = "{\\rtf1\\ansi " + QByteArray(ClipboardMonitor::kMainThreadTextBytes, ' ') + "}";
    // When RTF is offered the plain text beside it is not consulted, so this blank RTF is dropped
    // even though its plain form has words.
    pasteboard.simulateForeignCopy({{"text/rtf", blankRtf}, {"text/plain", "not consulted"}});
    monitor.poll();
    // A copy of newlines only is blank text and is dropped on the worker.
    pasteboard.simulateForeignCopy({{"text/plain", QByteArray(ClipboardMonitor::kMainThreadTextBytes + 1, '\n')}});
    monitor.poll();
    // This copy is stored as RichText. Its text is taken from inside the RTF, not from the plain
    // form offered beside it, and the whole RTF is written to a blob whose size is byteSize.
    pasteboard.simulateForeignCopy({{"text/rtf", rtf}, {"text/plain", "plain form"}});
    monitor.poll();
    ASSERT_TRUE(settleCaptures());

    const auto clips = history();
    ASSERT_EQ(clips.size(), 1) << "blank rich text and blank text are not captured";
    EXPECT_EQ(clips[0].contentType, ContentType::RichText);
    EXPECT_EQ(clips[0].text, QString::fromLatin1(largeText()));
    EXPECT_EQ(clips[0].byteSize, rtf.size());
    ASSERT_TRUE(clips[0].blobPath.has_value());
    EXPECT_EQ(blobFiles(), QStringList{*clips[0].blobPath});
    EXPECT_EQ(blobs.read(*clips[0].blobPath), rtf);
}
