// Pasting: remember the window in front, take the keyboard, hand it back, type the paste
// key; and that key pastes in a terminal and in a Qt text field alike.
#include "platform/QtPasteboard.h"
#include "platform/X11WindowFocus.h"
#include "platform/XTestSyntheticInput.h"

#include "HelperProcess.h"
#include "XTestKeys.h"
#include "support/TempDir.h"

#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QRasterWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace ferrow;
using test::HelperProcess;

namespace {

// The X11 core modifier masks for Shift, Control, Mod1 and Mod4; the last two are named alt and
// super here.
constexpr unsigned shiftMask = 1, controlMask = 4, alt = 8, super = 64;

// One key line printed by the test window: press or release, the keycode, and the modifier state
// the server reported with it.
struct KeyEvent {
    QByteArray kind;
    int keycode;
    unsigned state;
};

// Parses every line seen so far of the form "<press|release> <keycode> <state>" and skips others
// such as the ready line; "press 118 1" gives {press, 118, 1}.
QList<KeyEvent> keyEvents(HelperProcess &helper)
{
    QList<KeyEvent> events;
    for (const QByteArray &line : helper.lines()) {
        const QByteArrayList parts = line.split(' ');
        if (parts.size() == 3 && (parts[0] == "press" || parts[0] == "release"))
            events.append({parts[0], parts[1].toInt(), parts[2].toUInt()});
    }
    return events;
}

// The pasteboard takes ownership of the mime data.
void writeText(Pasteboard &pasteboard, const QString &text)
{
    auto content = std::make_unique<QMimeData>();
    content->setText(text);
    pasteboard.write(std::move(content));
}

} // namespace

TEST(X11Paste, SendsExactlyShiftInsertToTheWindowThatWasInFront)
{
    X11WindowFocus focus;
    XTestSyntheticInput input;
    test::XTestKeys keys;
    ASSERT_TRUE(input.isGranted());
    const int insert = keys.keycode("Insert");
    // Waiting for this line marks the end of the paste sequence, after which the key events are
    // read.
    const QByteArray shiftReleased = "release " + QByteArray::number(keys.keycode("Shift_L"));

    HelperProcess target(HelperProcess::testWindowProgram(),
                         {QStringLiteral("window"), QStringLiteral("target"), QStringLiteral("Target")});
    const QByteArray ready = target.waitForLine("ready");
    ASSERT_FALSE(ready.isEmpty());
    // Taken before our panel exists, so it names the helper window, the one the paste must go back
    // to.
    const auto remembered = focus.frontWindow();
    ASSERT_TRUE(remembered);
    // The ready line is "ready " followed by the window id, so mid(6) skips those six characters.
    EXPECT_EQ(remembered->id, ready.mid(6).toULongLong());
    EXPECT_FALSE(remembered->isOwn);

    // Our panel takes the keyboard; the user still holds Ctrl and Alt of the shortcut.
    QRasterWindow panel;
    panel.resize(300, 200);
    focus.bringForward(&panel);
    ASSERT_TRUE(QTest::qWaitFor([&] { return focus.frontWindow() && focus.frontWindow()->isOwn; }, 5000));
    // Pressed only after the panel is in front, like a shortcut still held; the Insert events must
    // still carry only Shift.
    keys.press("Control_L");
    keys.press("Alt_L");

    ASSERT_TRUE(focus.activate(*remembered));
    ASSERT_TRUE(QTest::qWaitFor([&] { return focus.frontWindow() == remembered; }, 5000));
    ASSERT_TRUE(input.postPaste());
    ASSERT_FALSE(target.waitForLine(shiftReleased).isEmpty()) << "Shift was never released";

    const QList<KeyEvent> events = keyEvents(target);
    const auto isInsert = [&](const KeyEvent &e) { return e.keycode == insert; };
    // Exactly two Insert events: one press and one release.
    ASSERT_EQ(std::count_if(events.begin(), events.end(), isInsert), 2);
    for (const KeyEvent &e : events) {
        if (isInsert(e)) {
            // The mask drops lock bits such as Num Lock; of the four remaining bits only Shift may
            // be set, so the held Control and Alt must not reach the target.
            EXPECT_EQ(e.state & (shiftMask | controlMask | alt | super), shiftMask) << e.kind.constData();
        }
    }
    // Released in reverse order so no key stays held on the server for later tests.
    keys.release("Alt_L");
    keys.release("Control_L");
}

TEST(X11Paste, PastesIntoAQtTextField)
{
    QtPasteboard pasteboard;
    XTestSyntheticInput input;
    QLineEdit field;
    field.show();
    field.activateWindow();
    // The synthetic keys go to whichever window has the keyboard, so the field must be active
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&field));

    writeText(pasteboard, QStringLiteral("pasted into a Qt field"));
    ASSERT_TRUE(input.postPaste());
    // qWaitFor keeps the event loop running, which lets this process answer the field's request
    // for the clipboard it owns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !field.text().isEmpty(); }, 5000));
    EXPECT_EQ(field.text(), QStringLiteral("pasted into a Qt field"));
}

TEST(X11Paste, PastesIntoATerminal)
{
    // The shell in the terminal reads one line and leaves it in a file; Ctrl+V would only
    // have told it to take the next key literally.
    test::TempDir dir;
    QProcess xterm;
    xterm.setWorkingDirectory(dir.path());
    // Each file is written under a temporary name and renamed, so it appears only once complete;
    // the window id lets the test activate the xterm.
    xterm.start(QStringLiteral("xterm"),
                {QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral("echo \"$WINDOWID\" > window.tmp && mv window.tmp window;"
                                "IFS= read -r line; printf '%s' \"$line\" > line.tmp && mv line.tmp line")});
    ASSERT_TRUE(xterm.waitForStarted()) << "xterm is missing (scripts/install-deps installs it)";
    QFile windowFile(dir.filePath(QStringLiteral("window")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return windowFile.exists(); }, 10000));
    ASSERT_TRUE(windowFile.open(QIODevice::ReadOnly));
    // trimmed() drops the newline echo wrote; 0 would mean no usable id.
    const quint64 window = windowFile.readAll().trimmed().toULongLong();
    ASSERT_NE(window, 0u);

    QtPasteboard pasteboard;
    XTestSyntheticInput input;
    X11WindowFocus focus;
    // The trailing newline ends the shell's read, which strips it, so the saved line is the text
    // without it.
    writeText(pasteboard, QStringLiteral("pasted into a terminal\n"));
    // activate is retried until it reports success, for up to 5 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return focus.activate(WindowRef{window, false}); }, 5000));
    ASSERT_TRUE(input.postPaste());

    // The terminal asks this process for the text: keep serving it while waiting.
    QFile line(dir.filePath(QStringLiteral("line")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return line.exists(); }, 10000));
    ASSERT_TRUE(line.open(QIODevice::ReadOnly));
    EXPECT_EQ(line.readAll(), "pasted into a terminal");
    // Killed in case the shell has not yet exited, then reaped so no xterm is left for later
    // tests.
    xterm.kill();
    xterm.waitForFinished(2000);
}
