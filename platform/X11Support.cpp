/*
 * Blocking wrappers over the application's xcb connection: each call fetches the connection
 * through Qt, sends one request and waits for its reply, which a Reply frees. The property readers
 * all go through property() and check the reply's format before reading its value. activeWindow
 * prefers the window manager's _NET_ACTIVE_WINDOW and falls back to the input focus climbed by
 * topLevelClient. wmSupports tells callers whether requestActivation will be heard. Most functions
 * answer none, empty or false when Qt has no X11 connection.
 */
#include "platform/X11Support.h"

#include <QGuiApplication>

#include <algorithm>

namespace ferrow::x11 {

namespace {

// xcb counts property lengths in 32-bit units; a longer value comes back cut to this length rather
// than failing.
constexpr quint32 maxPropertyWords = 16384; // 64 KiB: WM_CLASS and ids are far shorter

// Reads from offset 0 without deleting. With a fixed type, a property of another type comes back
// with its real type and format but an empty value.
Reply<xcb_get_property_reply_t> property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                         quint32 words)
{
    xcb_connection_t *c = connection();
    if (!c || property == XCB_ATOM_NONE)
        return nullptr;
    const auto cookie = xcb_get_property(c, 0, window, property, type, 0, words);
    return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(c, cookie, nullptr));
}

bool hasProperty(xcb_window_t window, xcb_atom_t atom)
{
    // Asking for zero words still returns the type, and a missing property reports type NONE, so
    // this tests existence without moving the value.
    const auto reply = property(window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0);
    return reply && reply->type != XCB_ATOM_NONE;
}

// The focus may sit on a child of a client, or on a frame the window manager made.
xcb_window_t topLevelClient(xcb_window_t window)
{
    const xcb_window_t root = rootWindow();
    const xcb_atom_t wmState = atom("WM_STATE");
    xcb_window_t current = window;
    xcb_window_t childOfRoot = window;
    // The first window carrying WM_STATE is the managed client. Without one, the top of the branch
    // is returned: for focus on C inside frame F under the root, the walk goes C, F, root and
    // gives F.
    while (current != root) {
        if (hasProperty(current, wmState))
            return current;
        const auto parent = parentOf(current);
        // A failed query stops the walk, keeping the last window whose parent was found.
        if (!parent)
            break;
        childOfRoot = current;
        current = parent->window;
    }
    return childOfRoot;
}

} // namespace

xcb_connection_t *connection()
{
    // qGuiApp is null before a QGuiApplication exists, and the interface is null on other
    // platforms; both give a null connection.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootWindow()
{
    xcb_connection_t *c = connection();
    if (!c)
        return XCB_WINDOW_NONE;
    // Qt opens the default screen; Xvfb and desktops have one.
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

xcb_atom_t atom(const char *name)
{
    xcb_connection_t *c = connection();
    if (!c)
        return XCB_ATOM_NONE;
    // only_if_exists is 0, so the server creates an unknown name, and NONE means only that the
    // request failed.
    const auto cookie = xcb_intern_atom(c, 0, quint16(qstrlen(name)), name);
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::optional<Parent> parentOf(xcb_window_t window)
{
    xcb_connection_t *c = connection();
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
    if (!tree || tree->parent == XCB_WINDOW_NONE)
        return std::nullopt;
    return Parent{tree->parent, tree->root};
}

std::optional<xcb_window_t> windowProperty(xcb_window_t window, xcb_atom_t prop)
{
    const auto reply = property(window, prop, XCB_ATOM_WINDOW, 1);
    // A property of another type arrives with an empty value, so the length check is what rejects
    // it.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return *static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
}

std::optional<quint32> cardinalProperty(xcb_window_t window, xcb_atom_t prop)
{
    const auto reply = property(window, prop, XCB_ATOM_CARDINAL, 1);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return *static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
}

QByteArray byteProperty(xcb_window_t window, xcb_atom_t prop)
{
    const auto reply = property(window, prop, XCB_GET_PROPERTY_TYPE_ANY, maxPropertyWords);
    // Since ANY type is asked, format 8 accepts STRING, UTF8_STRING or any byte-sized type; 16-
    // and 32-bit properties give empty.
    if (!reply || reply->format != 8)
        return {};
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

QList<quint32> cardinalListProperty(xcb_window_t window, xcb_atom_t prop)
{
    // 256 Ki words of 4 bytes is the 1 MiB limit; a single 256×256 icon already takes 65538 words.
    constexpr quint32 maxWords = 256 * 1024;
    const auto reply = property(window, prop, XCB_GET_PROPERTY_TYPE_ANY, maxWords);
    if (!reply || reply->format != 32)
        return {};
    const auto *items = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    return QList<quint32>(items, items + xcb_get_property_value_length(reply.get()) / 4);
}

std::pair<QString, QString> wmClass(xcb_window_t window)
{
    // WM_CLASS is two NUL-terminated Latin-1 strings: instance, then class.
    const QByteArray bytes = byteProperty(window, XCB_ATOM_WM_CLASS);
    // "xterm\0XTerm\0" splits into xterm, XTerm and an empty tail; an absent property yields one
    // empty part.
    const QList<QByteArray> parts = bytes.split('\0');
    const QString instance = parts.size() > 0 ? QString::fromLatin1(parts.at(0)) : QString();
    const QString klass = parts.size() > 1 ? QString::fromLatin1(parts.at(1)) : QString();
    return {instance, klass};
}

std::optional<xcb_window_t> activeWindow()
{
    xcb_connection_t *c = connection();
    if (!c)
        return std::nullopt;
    const xcb_window_t root = rootWindow();
    if (const auto active = windowProperty(root, atom("_NET_ACTIVE_WINDOW")); active && *active)
        return *active;
    Reply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // PointerRoot, None and the root itself name no application window.
    if (!focus || focus->focus == XCB_WINDOW_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT
        || focus->focus == root)
        return std::nullopt;
    return topLevelClient(focus->focus);
}

std::optional<xcb_window_t> selectionOwner(const char *selection)
{
    xcb_connection_t *c = connection();
    if (!c)
        return std::nullopt;
    const xcb_atom_t name = atom(selection);
    if (name == XCB_ATOM_NONE)
        return std::nullopt;
    Reply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, name), nullptr));
    if (!reply || reply->owner == XCB_WINDOW_NONE)
        return std::nullopt;
    return reply->owner;
}

} // namespace ferrow::x11

namespace ferrow::x11 {

bool wmSupports(xcb_atom_t wanted)
{
    xcb_connection_t *c = connection();
    if (!c || wanted == XCB_ATOM_NONE)
        return false;
    // A window manager that quit leaves _NET_SUPPORTED behind; the check window proves it runs.
    const xcb_window_t root = rootWindow();
    const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
    const auto wmWindow = windowProperty(root, check);
    // The check window must name itself in its own property; a stale value fails this.
    if (!wmWindow || windowProperty(*wmWindow, check) != wmWindow)
        return false;
    const auto reply = property(root, atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, maxPropertyWords);
    if (!reply || reply->format != 32)
        return false;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::find(atoms, atoms + count, wanted) != atoms + count;
}

void requestActivation(xcb_window_t window)
{
    xcb_connection_t *c = connection();
    if (!c)
        return;
    constexpr quint32 sourcePager = 2;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("_NET_ACTIVE_WINDOW");
    event.data.data32[0] = sourcePager;
    event.data.data32[1] = XCB_CURRENT_TIME;
    // EWMH asks for the root with both substructure masks, so the window manager redirecting the
    // root receives it.
    xcb_send_event(c, 0, rootWindow(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&event));
    // Nothing waits for a reply here, so the request is flushed explicitly.
    xcb_flush(c);
}

} // namespace ferrow::x11
