// Pasting: remember the window in front, take the keyboard, hand it back, type Ctrl+V.
#include "platform/X11WindowFocus.h"
#include "platform/XTestSyntheticInput.h"

#include "HelperProcess.h"
#include "XTestKeys.h"

#include <QRasterWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace ferrow;
using test::HelperProcess;

namespace {

constexpr unsigned shiftMask = 1, controlMask = 4, alt = 8, super = 64;

struct KeyEvent {
    QByteArray kind;
    int keycode;
    unsigned state;
};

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

} // namespace

TEST(X11Paste, SendsExactlyCtrlVToTheWindowThatWasInFront)
{
    X11WindowFocus focus;
    XTestSyntheticInput input;
    test::XTestKeys keys;
    ASSERT_TRUE(input.isGranted());

    HelperProcess target(HelperProcess::testWindowProgram(),
                         {QStringLiteral("window"), QStringLiteral("target"), QStringLiteral("Target")});
    const QByteArray ready = target.waitForLine("ready");
    ASSERT_FALSE(ready.isEmpty());
    const auto remembered = focus.frontWindow();
    ASSERT_TRUE(remembered);
    EXPECT_EQ(remembered->id, ready.mid(6).toULongLong());
    EXPECT_FALSE(remembered->isOwn);

    // Our panel takes the keyboard; the user confirms with Shift+Return and still holds Shift.
    QRasterWindow panel;
    panel.resize(300, 200);
    focus.bringForward(&panel);
    ASSERT_TRUE(QTest::qWaitFor([&] { return focus.frontWindow() && focus.frontWindow()->isOwn; }, 5000));
    keys.press("Shift_L");

    ASSERT_TRUE(focus.activate(*remembered));
    ASSERT_TRUE(QTest::qWaitFor([&] { return focus.frontWindow() == remembered; }, 5000));
    ASSERT_TRUE(input.postPaste());
    ASSERT_FALSE(target.waitForLine("release 37").isEmpty()) << "Ctrl was never released";

    const QList<KeyEvent> events = keyEvents(target);
    const auto isV = [](const KeyEvent &e) { return e.keycode == 55; };
    ASSERT_EQ(std::count_if(events.begin(), events.end(), isV), 2);
    for (const KeyEvent &e : events) {
        if (isV(e)) {
            EXPECT_EQ(e.state & (shiftMask | controlMask | alt | super), controlMask) << e.kind.constData();
        }
    }
    keys.release("Shift_L");
}
