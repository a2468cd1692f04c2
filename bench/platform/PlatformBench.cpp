// Prints how long the X11 services take on the paths the app runs often: reading a
// foreign copy, skipping a hung clipboard owner, naming the front application, and a
// global shortcut press reaching its handler. Medians of repeated runs.
#include "platform/DesktopEntryIndex.h"
#include "platform/QtPasteboard.h"
#include "platform/X11ShortcutRegistry.h"
#include "platform/X11SourceAppResolver.h"

#include "XTestChord.h"

#include "common/Samples.h"
#include "common/X11Bench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QProcess>
#include <QRasterWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <signal.h>
#include <unistd.h>

using namespace ferrow;
using bench::median;

namespace {

// Pads the label to 52 columns and prints the time with three decimals, followed by the target
// note when one is given.
void report(const char *what, double ms, const char *target = "")
{
    std::printf("%-52s %9.3f ms  %s\n", what, ms, target);
}

// Copies text with xclip (it stays in the background as the owner) and returns the
// main-thread time from the change to the text in hand.
double foreignTextRead(QtPasteboard &pasteboard, const QByteArray &text)
{
    // The count is read before xclip runs, so the wait below ends only once the pasteboard has
    // seen this copy and not an earlier one.
    const qint64 before = pasteboard.changeCount();
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard")});
    xclip.waitForStarted();
    xclip.write(text);
    xclip.closeWriteChannel();
    xclip.waitForFinished();
    (void)QTest::qWaitFor([&] { return pasteboard.changeCount() > before; }, 10000);
    // The timer starts only after the change has been seen, so only types() and data() are
    // counted, not xclip's start or the change's arrival.
    QElapsedTimer timer;
    timer.start();
    const bool hasText = pasteboard.types().contains(QStringLiteral("text/plain"));
    const QByteArray read = hasText ? pasteboard.data(QStringLiteral("text/plain")) : QByteArray();
    const double ms = timer.nsecsElapsed() / 1e6;
    // A short read only prints a warning; the time is still returned and goes into the median.
    if (read.size() != text.size())
        std::printf("warning: read %lld of %lld bytes\n", qint64(read.size()), qint64(text.size()));
    return ms;
}

double hungOwnerRead(QtPasteboard &pasteboard)
{
    const qint64 before = pasteboard.changeCount();
    QProcess owner;
    // With -quiet, xclip stays in the foreground, so processId() is the clipboard owner itself and
    // can be stopped below.
    owner.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                         QStringLiteral("-quiet")});
    owner.waitForStarted();
    owner.write("hung");
    owner.closeWriteChannel();
    (void)QTest::qWaitFor([&] { return pasteboard.changeCount() > before; }, 10000);
    ::kill(pid_t(owner.processId()), SIGSTOP);
    QElapsedTimer timer;
    timer.start();
    (void)pasteboard.types();
    const double ms = timer.nsecsElapsed() / 1e6;
    ::kill(pid_t(owner.processId()), SIGKILL);
    owner.waitForFinished();
    return ms;
}

double timed(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

void run()
{
    QtPasteboard pasteboard;
    QList<double> small, large, hung;
    for (int i = 0; i < 9; ++i)
        small.append(foreignTextRead(pasteboard, QByteArray("clip ") + QByteArray::number(i)));
    // Each 5 MB text is filled with a different letter ('a', 'b', 'c'), so no round copies the
    // same bytes as the round before it.
    for (int i = 0; i < 3; ++i)
        large.append(foreignTextRead(pasteboard, QByteArray(5 * 1024 * 1024, char('a' + i))));
    for (int i = 0; i < 3; ++i)
        hung.append(hungOwnerRead(pasteboard));
    report("foreign copy, short text: types + text", median(small));
    report("foreign copy, 5 MB text: types + text", median(large));
    report("hung owner: types() until skipped", median(hung), "(QClipboard alone waits seconds)");

    QList<double> load, current;
    for (int i = 0; i < 5; ++i)
        load.append(timed([] { (void)DesktopEntryIndex::load(); }));
    const X11SourceAppResolver resolver;
    QRasterWindow window;
    // The window is shown and activated before timing, so current() runs with a window of this
    // process at the front.
    window.show();
    window.requestActivate();
    (void)QTest::qWaitForWindowActive(&window);
    for (int i = 0; i < 20; ++i)
        current.append(timed([&] { (void)resolver.current(); }));
    report("desktop entry index: load (this machine)", median(load));
    report("source application: current()", median(current));

    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    X11ShortcutRegistry registry(settings);
    registry.define(QStringLiteral("toggle"), QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_V));
    // A shortcut that is not active only prints a warning; each press after that then runs into
    // the 5-second cap below.
    if (registry.state(QStringLiteral("toggle")) != ShortcutState::active)
        std::printf("warning: shortcut state %d\n", int(registry.state(QStringLiteral("toggle"))));
    QList<double> press;
    for (int i = 0; i < 20; ++i) {
        QEventLoop loop;
        // Caps each round at 5 seconds, so a press that never arrives is recorded as about 5000 ms
        // instead of hanging the run.
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        const auto connection = QObject::connect(&registry, &ShortcutRegistry::activated, &loop, &QEventLoop::quit);
        QElapsedTimer timer;
        timer.start();
        // The timer starts before the fake press, so the XTest request, the server's delivery and
        // the registry's handling all count.
        pressCtrlAltV();
        loop.exec();
        press.append(timer.nsecsElapsed() / 1e6);
        // Dropping the connection each round ensures that only the current round's loop is quit by
        // activated().
        QObject::disconnect(connection);
    }
    report("shortcut: XTest press to activated()", median(press), "(part of shortcut to panel <= 30 ms)");
}

} // namespace

int main(int argc, char **argv)
{
    // A false return ends the run with status 1 before any Qt object exists.
    if (!bench::runUnderXvfbWhenHeadless(argv))
        return 1;
    QApplication app(argc, argv);
    // The X11 check runs only after QApplication has been constructed; if it fails, the run ends
    // with status 1.
    if (!bench::isOnX11("platform_bench"))
        return 1;
    run();
    return 0;
}
