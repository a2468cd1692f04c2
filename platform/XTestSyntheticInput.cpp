#include "platform/XTestSyntheticInput.h"

#include <QGuiApplication>

// Xlib and XTest last: their macros (None, KeyPress, Bool) clash with Qt names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <memory>

namespace ferrow {

namespace {

Display *x11Display()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

struct ModifierMapDeleter {
    void operator()(XModifierKeymap *map) const noexcept { XFreeModifiermap(map); }
};

bool isLockKey(Display *display, KeyCode keycode)
{
    const KeySym sym = XkbKeycodeToKeysym(display, keycode, 0, 0);
    return sym == XK_Caps_Lock || sym == XK_Num_Lock || sym == XK_Shift_Lock;
}

// Sends a release for every modifier key the user still holds (Ctrl or Alt from the
// shortcut, say), so the synthetic chord carries Shift alone. Lock keys are left as they are.
void releaseHeldModifiers(Display *display)
{
    char keys[32] = {};
    XQueryKeymap(display, keys);
    std::unique_ptr<XModifierKeymap, ModifierMapDeleter> map(XGetModifierMapping(display));
    if (!map)
        return;
    const int count = 8 * map->max_keypermod;
    for (int i = 0; i < count; ++i) {
        const KeyCode keycode = map->modifiermap[i];
        const bool held = keycode != 0 && (keys[keycode / 8] & (1 << (keycode % 8)));
        if (held && !isLockKey(display, keycode))
            XTestFakeKeyEvent(display, keycode, False, CurrentTime);
    }
}

} // namespace

bool XTestSyntheticInput::isGranted() const
{
    Display *display = x11Display();
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    return display && XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor);
}

bool XTestSyntheticInput::postPaste()
{
    if (!isGranted())
        return false;
    Display *display = x11Display();
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    const KeyCode insert = XKeysymToKeycode(display, XK_Insert);
    if (shift == 0 || insert == 0)
        return false;
    releaseHeldModifiers(display);
    XTestFakeKeyEvent(display, shift, True, CurrentTime);
    XTestFakeKeyEvent(display, insert, True, CurrentTime);
    XTestFakeKeyEvent(display, insert, False, CurrentTime);
    XTestFakeKeyEvent(display, shift, False, CurrentTime);
    XFlush(display);
    return true;
}

} // namespace ferrow
