#pragma once

#include <QtGlobal>

#include <optional>

class QWindow;

namespace ferrow {

// A top-level window of some program, as remembered before our panel took the keyboard.
struct WindowRef {
    quint64 id = 0;
    // True when the window belongs to this process: handing focus back to it is a no-op.
    bool isOwn = false;

    friend bool operator==(const WindowRef &, const WindowRef &) = default;
};

// Which window is in front, and moving the keyboard between windows. Main thread only.
class WindowFocus {
public:
    virtual ~WindowFocus() = default;

    // The top-level window holding the keyboard now; absent when none.
    virtual std::optional<WindowRef> frontWindow() const = 0;
    // Gives the keyboard back to a remembered window. False when it is gone.
    virtual bool activate(const WindowRef &window) = 0;
    // Raises one of our own windows and gives it the keyboard, also past a window
    // manager's focus-stealing prevention (the user asked for it with the shortcut).
    virtual void bringForward(QWindow *window) = 0;
    // Whether a compositing manager draws the windows, so a window's clear pixels show
    // what lies behind it (soft rounded corners) instead of black.
    virtual bool hasCompositor() const = 0;
};

} // namespace ferrow
