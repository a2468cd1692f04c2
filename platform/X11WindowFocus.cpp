/*
 * Reads and changes the X11 front window. frontWindow takes x11::activeWindow and marks whether it
 * belongs to this process. activate refuses own or unviewable windows, then either sends an EWMH
 * pager request or restacks and focuses the window itself. bringForward makes Qt's calls for one
 * of our windows and adds the EWMH request when supported.
 */
#include "platform/X11WindowFocus.h"

#include "platform/X11Support.h"

#include <QGuiApplication>
#include <QWindow>

#include <unistd.h>

namespace ferrow {

namespace {

bool isOwnWindow(xcb_window_t window)
{
    const auto windows = QGuiApplication::allWindows();
    for (const QWindow *own : windows) {
        // Checking handle() first keeps winId() from creating a platform window just to compare
        // ids.
        if (own->handle() && own->winId() == window)
            return true;
    }
    // A window without _NET_WM_PID counts as foreign.
    const auto pid = x11::cardinalProperty(window, x11::atom("_NET_WM_PID"));
    return pid && *pid == quint32(::getpid());
}

bool isViewable(xcb_window_t window)
{
    xcb_connection_t *c = x11::connection();
    x11::Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        c, xcb_get_window_attributes(c, window), nullptr));
    // Only VIEWABLE counts; a window unmapped, or under an unmapped ancestor, cannot take input
    // focus.
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

} // namespace

std::optional<WindowRef> X11WindowFocus::frontWindow() const
{
    const auto window = x11::activeWindow();
    if (!window)
        return std::nullopt;
    return WindowRef{*window, isOwnWindow(*window)};
}

bool X11WindowFocus::activate(const WindowRef &window)
{
    xcb_connection_t *c = x11::connection();
    // Own windows are refused here; bringForward handles them.
    if (!c || window.isOwn || !isViewable(xcb_window_t(window.id)))
        return false;
    const auto id = xcb_window_t(window.id);
    if (x11::wmSupports(x11::atom("_NET_ACTIVE_WINDOW"))) {
        x11::requestActivation(id);
        return true;
    }
    // No window manager: raise and focus the window ourselves.
    const quint32 stackAbove = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, id, XCB_CONFIG_WINDOW_STACK_MODE, &stackAbove);
    // Focus falls back to the parent if this window later stops being viewable.
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME);
    xcb_flush(c);
    return true;
}

void X11WindowFocus::bringForward(QWindow *window)
{
    Q_ASSERT(window);
    window->show();
    window->raise();
    window->requestActivate();
    if (x11::connection() && x11::wmSupports(x11::atom("_NET_ACTIVE_WINDOW")))
        x11::requestActivation(xcb_window_t(window->winId()));
}

bool X11WindowFocus::hasCompositor() const
{
    // A compositing manager owns this selection for the screen it draws (EWMH); Qt opens
    // the default screen, the first one.
    return x11::selectionOwner("_NET_WM_CM_S0").has_value();
}

} // namespace ferrow
