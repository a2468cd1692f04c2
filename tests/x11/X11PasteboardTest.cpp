/*
 * Tests QtPasteboard against the real X clipboard, with copies made by xclip and by the test
 * window helper in copy mode. They check the change count the pasteboard reports, the types it
 * lists, content kept after its owner exits, and an owner that stops answering. Each test notes
 * changeCount first and waits for before + n, since changes made by other processes arrive as
 * events. Most tests end by clearing the clipboard or killing its owner, so that departure is
 * counted inside the same test.
 */
#include "platform/QtPasteboard.h"
#include "platform/X11SelectionProbe.h"
#include "platform/X11SourceAppResolver.h"

#include "HelperProcess.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

using namespace ferrow;
using test::HelperProcess;

namespace {

bool waitForCount(const Pasteboard &pasteboard, qint64 count)
{
    // Counts up to this point, processing events, for up to 5 seconds; tests that care check the
    // exact count afterwards.
    return QTest::qWaitFor([&] { return pasteboard.changeCount() >= count; }, 5000);
}

// Targets X clients offer for the selection protocol rather than as data; the type list must never
// include them.
const QStringList metaTargets{QStringLiteral("TARGETS"), QStringLiteral("MULTIPLE"),
                              QStringLiteral("TIMESTAMP"), QStringLiteral("SAVE_TARGETS")};

} // namespace

TEST(X11Pasteboard, SeesACopyMadeByAnotherProcess)
{
    QtPasteboard pasteboard;
    const qint64 before = pasteboard.changeCount();

    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard")});
    ASSERT_TRUE(xclip.waitForStarted());
    xclip.write("copied by xclip");
    // xclip reads its input until end of file, so closing stdin ends the text and lets it take the
    // clipboard.
    xclip.closeWriteChannel();
    ASSERT_TRUE(waitForCount(pasteboard, before + 1));

    // Exactly one change for one copy.
    EXPECT_EQ(pasteboard.changeCount(), before + 1);
    EXPECT_EQ(pasteboard.data(QStringLiteral("text/plain")), "copied by xclip");
    for (const QString &meta : metaTargets)
        EXPECT_FALSE(pasteboard.types().contains(meta)) << meta.toStdString();

    // xclip forked into the background and serves the selection until it loses it.
    pasteboard.write(std::make_unique<QMimeData>());
}

TEST(X11Pasteboard, ACopyIsSeenWithTheApplicationInFront)
{
    QtPasteboard pasteboard;
    const X11SourceAppResolver resolver{DesktopEntryIndex()};
    HelperProcess editor(HelperProcess::testWindowProgram(),
                         {QStringLiteral("window"), QStringLiteral("editor"), QStringLiteral("Editor")});
    ASSERT_FALSE(editor.waitForLine("ready").isEmpty());
    const qint64 before = pasteboard.changeCount();

    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard")});
    ASSERT_TRUE(xclip.waitForStarted());
    xclip.write("from the editor");
    xclip.closeWriteChannel();
    ASSERT_TRUE(waitForCount(pasteboard, before + 1));

    EXPECT_EQ(pasteboard.data(QStringLiteral("text/plain")), "from the editor");
    // xclip has no window of its own, so the source reported is the helper window in front, whose
    // class is "Editor".
    EXPECT_EQ(resolver.current().bundleID, QStringLiteral("Editor"));
    pasteboard.write(std::make_unique<QMimeData>());
}

TEST(X11Pasteboard, AConcealedCopyShowsItsMarkers)
{
    QtPasteboard pasteboard;
    const qint64 before = pasteboard.changeCount();
    // Copy mode: the text, then extra type names the owner also offers.
    HelperProcess owner(HelperProcess::testWindowProgram(),
                        {QStringLiteral("copy"), QStringLiteral("hunter2"),
                         QStringLiteral("x-kde-passwordManagerHint"),
                         QStringLiteral("org.nspasteboard.ConcealedType")});
    ASSERT_FALSE(owner.waitForLine("ready").isEmpty());
    ASSERT_TRUE(waitForCount(pasteboard, before + 1));

    const QStringList types = pasteboard.types();
    EXPECT_TRUE(types.contains(QStringLiteral("x-kde-passwordManagerHint")));
    EXPECT_TRUE(types.contains(QStringLiteral("org.nspasteboard.ConcealedType")));
    for (const QString &meta : metaTargets)
        EXPECT_FALSE(types.contains(meta)) << meta.toStdString();

    // Let the owner's exit be seen here rather than in the next test.
    owner.kill();
    // The owner exiting empties the clipboard, which counts as a second change.
    EXPECT_TRUE(waitForCount(pasteboard, before + 2));
}

TEST(X11Pasteboard, OwnWritesCountOnceAndAnOwnerLeavingCountsAsAChange)
{
    QtPasteboard pasteboard;
    qint64 count = pasteboard.changeCount();

    auto text = std::make_unique<QMimeData>();
    text->setText(QStringLiteral("own"));
    pasteboard.write(std::move(text));
    // Our own write is counted at once, inside write().
    EXPECT_EQ(pasteboard.changeCount(), ++count);

    // A late notification of our own write would arrive before this copy's.
    HelperProcess owner(HelperProcess::testWindowProgram(),
                        {QStringLiteral("copy"), QStringLiteral("foreign")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return pasteboard.data(QStringLiteral("text/plain")) == "foreign"; }, 5000));
    // Exactly one more change for the foreign copy shows our own write was not counted twice.
    EXPECT_EQ(pasteboard.changeCount(), ++count);

    owner.kill();
    // The owner leaving is one more change and leaves no types.
    ASSERT_TRUE(waitForCount(pasteboard, ++count));
    EXPECT_TRUE(pasteboard.types().isEmpty());
}

TEST(X11Pasteboard, KeptContentOutlivesTheProgramThatCopied)
{
    QtPasteboard pasteboard;
    QClipboard *clipboard = QGuiApplication::clipboard();
    const qint64 before = pasteboard.changeCount();
    HelperProcess owner(HelperProcess::testWindowProgram(),
                        {QStringLiteral("copy"), QStringLiteral("outlives its owner")});
    ASSERT_TRUE(waitForCount(pasteboard, before + 1));
    auto kept = std::make_unique<QMimeData>();
    kept->setText(QString::fromUtf8(pasteboard.data(QStringLiteral("text/plain"))));
    // The kept copy is tied to change before + 1, the change the owner made.
    pasteboard.keepAfterOwnerLeaves(before + 1, std::move(kept));

    owner.kill();
    // ownsClipboard() turning true shows this process took the clipboard over once the owner had
    // gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clipboard->ownsClipboard(); }, 5000));
    // The content that can be pasted is the same, so the count stays.
    EXPECT_EQ(pasteboard.changeCount(), before + 1) << "nothing that can be pasted changed";

    // Another program pastes; this process serves the request while it waits.
    QProcess paste;
    paste.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return paste.state() == QProcess::NotRunning; }, 5000));
    EXPECT_EQ(paste.readAllStandardOutput(), "outlives its owner");

    // Content kept for an earlier change is not served for a later owner.
    HelperProcess second(HelperProcess::testWindowProgram(), {QStringLiteral("copy"), QStringLiteral("second")});
    ASSERT_TRUE(waitForCount(pasteboard, before + 2));
    // Kept for change before + 1 while the current change is before + 2: the owner leaving must
    // then empty the clipboard instead.
    pasteboard.keepAfterOwnerLeaves(before + 1, std::make_unique<QMimeData>());
    second.kill();
    ASSERT_TRUE(waitForCount(pasteboard, before + 3));
    // Nothing is offered once the second owner has gone.
    EXPECT_TRUE(pasteboard.types().isEmpty());
}

TEST(X11Pasteboard, AHungOwnerIsReadAsEmpty)
{
    QtPasteboard pasteboard;
    X11SelectionProbe probe;
    const qint64 before = pasteboard.changeCount();
    HelperProcess owner(HelperProcess::testWindowProgram(),
                        {QStringLiteral("copy"), QStringLiteral("never read")});
    ASSERT_TRUE(waitForCount(pasteboard, before + 1));
    // Before the owner is stopped, it answers well within 5 seconds.
    EXPECT_TRUE(probe.ownerAnswers(std::chrono::seconds(5)));

    // SIGSTOP freezes the owner, so selection requests to it get no answer.
    owner.suspend(true);
    EXPECT_FALSE(probe.ownerAnswers(std::chrono::milliseconds(100)));
    // While the owner is stopped, the type list and the text both read as empty.
    EXPECT_TRUE(pasteboard.types().isEmpty());
    EXPECT_TRUE(pasteboard.data(QStringLiteral("text/plain")).isEmpty());

    // Resumed and shown to answer again before it is killed, so the kill is seen as a normal owner
    // leaving.
    owner.suspend(false);
    EXPECT_TRUE(probe.ownerAnswers(std::chrono::seconds(5)));
    owner.kill();
    EXPECT_TRUE(waitForCount(pasteboard, before + 2));
}
