#pragma once

// Internal to FerrowPlatform.

#include <xcb/xcb.h>

#include <chrono>

namespace ferrow {

// Asks the CLIPBOARD owner for its target list on a connection of its own and waits only
// briefly for the answer. QClipboard waits seconds per request on a hung owner and
// blocks the main thread meanwhile; asking first lets the pasteboard skip such an owner
// after a moment instead. Main thread only.
class X11SelectionProbe {
public:
    X11SelectionProbe();
    ~X11SelectionProbe();
    X11SelectionProbe(const X11SelectionProbe &) = delete;
    X11SelectionProbe &operator=(const X11SelectionProbe &) = delete;

    // True when the owner answered within the deadline, when there is no owner, or when
    // the probe itself cannot run (then the caller reads as it would without it).
    bool ownerAnswers(std::chrono::milliseconds deadline);

    // True when the CLIPBOARD has an owner, or when the probe cannot tell.
    bool hasOwner();

private:
    bool waitForNotify(std::chrono::milliseconds deadline);
    void discardPendingEvents();

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_atom_t m_clipboard = XCB_ATOM_NONE;
    xcb_atom_t m_targets = XCB_ATOM_NONE;
    xcb_atom_t m_property = XCB_ATOM_NONE;
};

} // namespace ferrow
