/*
 * Sends Ctrl+Alt+V as fake XTest key events on its own display connection: the three keys go down
 * in order, come up in reverse order, and the requests are then flushed.
 */
#include "XTestChord.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

void pressCtrlAltV()
{
    static Display *display = XOpenDisplay(nullptr);
    const KeySym keys[] = {XK_Control_L, XK_Alt_L, XK_v};
    for (KeySym key : keys)
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, CurrentTime);
    for (int i = 2; i >= 0; --i)
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, keys[i]), False, CurrentTime);
    XFlush(display);
}
