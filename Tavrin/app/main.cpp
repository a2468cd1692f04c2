#include "AppDelegate.h"
#include "SingleInstance.h"

#include "store/Brand.h"

#include <QApplication>

#include <xcb/xcb.h>

#include <cstdio>

namespace {

// Qt aborts with a terse message when it cannot reach a display; say plainly what is
// missing instead and fail with a status scripts can test.
bool haveDisplay()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return true; // offscreen and other explicit platforms need no X server
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "%s needs an X11 desktop: DISPLAY is not set, so there is no display to run on.\n",
                     qPrintable(ferrow::Brand::name()));
        return false;
    }
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const bool ok = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (!ok)
        std::fprintf(stderr, "%s cannot open the X11 display \"%s\".\n", qPrintable(ferrow::Brand::name()),
                     qgetenv("DISPLAY").constData());
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (!haveDisplay())
        return 2;
    if (ferrow::SingleInstance::anotherCopyIsRunning(argc, argv))
        return 0;
    QApplication app(argc, argv);
    return ferrow::AppDelegate::run(app);
}
