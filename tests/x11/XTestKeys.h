#pragma once

// Plays keys on the X server through XTest on a connection of its own, like a person at
// the keyboard. Xlib stays inside XTestKeys.cpp.

#include <initializer_list>

struct _XDisplay;

namespace ferrow::test {

class XTestKeys {
public:
    XTestKeys();
    ~XTestKeys();
    XTestKeys(const XTestKeys &) = delete;
    XTestKeys &operator=(const XTestKeys &) = delete;

    // Key names are X keysym names: "Control_L", "Alt_L", "v", "Num_Lock".
    void press(const char *keysym);
    void release(const char *keysym);
    // Presses the keys in order and releases them in reverse order.
    void chord(std::initializer_list<const char *> keysyms);
    // Makes a held key repeat after delayMs, every intervalMs (server-wide).
    void setAutoRepeat(unsigned delayMs, unsigned intervalMs);
    bool isLockOn(const char *lockKeysym) const; // "Num_Lock" or "Caps_Lock"
    void setLock(const char *lockKeysym, bool on);
    // The key code the server maps the keysym to; 0 when it has none.
    int keycode(const char *keysym) const;

private:
    void send(const char *keysym, bool down);

    _XDisplay *m_display;
};

} // namespace ferrow::test
