#pragma once

#include "platform/WindowFocus.h"

namespace ferrow {

// Window focus on X11. With an EWMH window manager the front window is
// _NET_ACTIVE_WINDOW and activation is a _NET_ACTIVE_WINDOW request marked as coming from
// a pager (source 2), which window managers honour over focus-stealing prevention.
// Without one, the input focus is read and set directly. Without X11 every answer is
// absent and activation only asks Qt.
class X11WindowFocus final : public WindowFocus {
public:
    std::optional<WindowRef> frontWindow() const override;
    bool activate(const WindowRef &window) override;
    void bringForward(QWindow *window) override;
    bool hasCompositor() const override;
};

} // namespace ferrow
