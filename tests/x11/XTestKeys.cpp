#include "XTestKeys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstring>
#include <stdexcept>

namespace ferrow::test {

XTestKeys::XTestKeys()
    : m_display(XOpenDisplay(nullptr))
{
    if (!m_display)
        throw std::runtime_error("no X display");
}

XTestKeys::~XTestKeys()
{
    XCloseDisplay(m_display);
}

void XTestKeys::send(const char *keysym, bool down)
{
    const KeyCode code = XKeysymToKeycode(m_display, XStringToKeysym(keysym));
    if (code == 0)
        throw std::runtime_error(std::string("no key for ") + keysym);
    // A millisecond apart, as a person's keys are: a release and the next press of the same
    // key with one timestamp read as auto-repeat.
    XTestFakeKeyEvent(m_display, code, down ? True : False, 1);
    XSync(m_display, False);
}

void XTestKeys::press(const char *keysym)
{
    send(keysym, true);
}

void XTestKeys::release(const char *keysym)
{
    send(keysym, false);
}

void XTestKeys::chord(std::initializer_list<const char *> keysyms)
{
    for (const char *key : keysyms)
        press(key);
    for (auto it = std::rbegin(keysyms); it != std::rend(keysyms); ++it)
        release(*it);
}

void XTestKeys::setAutoRepeat(unsigned delayMs, unsigned intervalMs)
{
    XkbSetAutoRepeatRate(m_display, XkbUseCoreKbd, delayMs, intervalMs);
    XAutoRepeatOn(m_display);
    XSync(m_display, False);
}

bool XTestKeys::isLockOn(const char *lockKeysym) const
{
    XkbStateRec state{};
    XkbGetState(m_display, XkbUseCoreKbd, &state);
    // Num Lock sits on Mod2 in every keymap Xvfb starts with.
    const unsigned int mask = std::strcmp(lockKeysym, "Caps_Lock") == 0 ? LockMask : Mod2Mask;
    return state.locked_mods & mask;
}

void XTestKeys::setLock(const char *lockKeysym, bool on)
{
    if (isLockOn(lockKeysym) != on)
        chord({lockKeysym});
}

int XTestKeys::keycode(const char *keysym) const
{
    return XKeysymToKeycode(m_display, XStringToKeysym(keysym));
}

} // namespace ferrow::test
