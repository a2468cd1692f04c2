#pragma once

// Internal to FerrowPlatform: xcb access shared by the X11 services. xcb headers define
// no clashing macros, unlike Xlib, so this may be included beside Qt headers.

#include <QByteArray>
#include <QList>
#include <QString>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace ferrow::x11 {

struct FreeDeleter {
    void operator()(void *p) const noexcept { std::free(p); }
};
// Every xcb reply and error is malloc'd and owned by one of these.
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// The application's X11 connection, or null when the display is not X11.
xcb_connection_t *connection();
xcb_window_t rootWindow();
// Interned atom; XCB_ATOM_NONE when the server fails.
xcb_atom_t atom(const char *name);

// A window's parent and the root of the window's own screen, which on a display with
// several screens need not be rootWindow().
struct Parent {
    xcb_window_t window;
    xcb_window_t root;
};
// Absent for a root window or when the server fails.
std::optional<Parent> parentOf(xcb_window_t window);

std::optional<xcb_window_t> windowProperty(xcb_window_t window, xcb_atom_t property);
std::optional<quint32> cardinalProperty(xcb_window_t window, xcb_atom_t property);
// Raw bytes of a property of any type (at most 64 KiB).
QByteArray byteProperty(xcb_window_t window, xcb_atom_t property);
// Raw 32-bit items of a property of any type (at most 1 MiB).
QList<quint32> cardinalListProperty(xcb_window_t window, xcb_atom_t property);
// WM_CLASS as (instance, class); empty strings when absent.
std::pair<QString, QString> wmClass(xcb_window_t window);

// The window holding the keyboard: _NET_ACTIVE_WINDOW when a window manager keeps it,
// else the input focus walked up to its top-level client (the ancestor with WM_STATE,
// else the child of the root). Absent when nothing has focus.
std::optional<xcb_window_t> activeWindow();

// The window owning the named selection; absent when it has no owner or the server fails.
std::optional<xcb_window_t> selectionOwner(const char *selection);

} // namespace ferrow::x11

namespace ferrow::x11 {
// Whether the running window manager lists this atom in _NET_SUPPORTED; false without one.
bool wmSupports(xcb_atom_t atom);
// Sends a _NET_ACTIVE_WINDOW request for the window, marked as from a pager (source 2).
void requestActivation(xcb_window_t window);
} // namespace ferrow::x11
