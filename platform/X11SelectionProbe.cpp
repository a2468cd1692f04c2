/*
 * Opens a second X connection with a hidden input-only window, so a CLIPBOARD owner can be asked
 * for its TARGETS apart from Qt's connection. ownerAnswers sends the conversion request, then
 * polls that connection's socket until a matching SelectionNotify arrives or the deadline passes.
 * Only the reply's arrival matters, never its content. The window and atoms are made once in the
 * constructor; with no connection, every query answers true.
 */
#include "platform/X11SelectionProbe.h"

#include "platform/X11Support.h"

#include <QtGlobal>

#include <poll.h>

namespace ferrow {

namespace {

xcb_atom_t intern(xcb_connection_t *c, const char *name)
{
    x11::Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(qstrlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

X11SelectionProbe::X11SelectionProbe()
{
    if (!x11::connection())
        return; // not on X11: nothing to probe
    m_connection = xcb_connect(nullptr, nullptr);
    // A failed xcb_connect still returns a connection object that must be released with
    // xcb_disconnect; a null m_connection then marks the probe unusable.
    if (xcb_connection_has_error(m_connection)) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    m_window = xcb_generate_id(m_connection);
    // The window only serves as the requestor the owner replies to; it is never mapped.
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
    m_clipboard = intern(m_connection, "CLIPBOARD");
    m_targets = intern(m_connection, "TARGETS");
    m_property = intern(m_connection, "FERROW_SELECTION_PROBE");
    xcb_flush(m_connection);
}

X11SelectionProbe::~X11SelectionProbe()
{
    if (m_connection)
        xcb_disconnect(m_connection); // the window goes with the connection
}

bool X11SelectionProbe::ownerAnswers(std::chrono::milliseconds deadline)
{
    if (!m_connection || xcb_connection_has_error(m_connection))
        return true;
    x11::Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, m_clipboard), nullptr));
    if (!owner || owner->owner == XCB_WINDOW_NONE)
        return true;
    // An answer that came after an earlier probe gave up is not this probe's answer.
    discardPendingEvents();
    xcb_convert_selection(m_connection, m_window, m_clipboard, m_targets, m_property, XCB_CURRENT_TIME);
    xcb_flush(m_connection);
    const bool answered = waitForNotify(deadline);
    // The property is deleted whether or not the owner answered in time, since only the fact of an
    // answer is used.
    xcb_delete_property(m_connection, m_window, m_property);
    xcb_flush(m_connection);
    return answered;
}

bool X11SelectionProbe::hasOwner()
{
    if (!m_connection || xcb_connection_has_error(m_connection))
        return true;
    x11::Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, m_clipboard), nullptr));
    return !owner || owner->owner != XCB_WINDOW_NONE;
}

bool X11SelectionProbe::waitForNotify(std::chrono::milliseconds deadline)
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + deadline;
    for (;;) {
        while (xcb_generic_event_t *raw = xcb_poll_for_event(m_connection)) {
            const x11::Reply<xcb_generic_event_t> event(raw);
            // The high bit marks events sent through SendEvent, which is how owners deliver
            // SelectionNotify, so it is masked before comparing. Unrelated events are dropped.
            if ((event->response_type & ~0x80) != XCB_SELECTION_NOTIFY)
                continue;
            const auto *notify = reinterpret_cast<const xcb_selection_notify_event_t *>(raw);
            if (notify->requestor == m_window && notify->selection == m_clipboard)
                return true;
        }
        // A broken connection counts as answered, so the caller reads as it would without a probe.
        if (xcb_connection_has_error(m_connection))
            return true;
        // The remainder is truncated to whole milliseconds. With 0.6 ms left it is 0 and the wait
        // ends unanswered. With 50 ms left, poll sleeps at most 50 ms before the queue is drained
        // again.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd descriptor{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        ::poll(&descriptor, 1, int(left.count()));
    }
}

void X11SelectionProbe::discardPendingEvents()
{
    // Events from xcb_poll_for_event are malloc'd, hence std::free.
    while (xcb_generic_event_t *raw = xcb_poll_for_event(m_connection))
        std::free(raw);
}

} // namespace ferrow
