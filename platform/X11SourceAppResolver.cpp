#include "platform/X11SourceAppResolver.h"

#include "platform/X11Support.h"

#include <QFileInfo>
#include <QImage>
#include <QPixmap>

namespace ferrow {

namespace {

// Window hints are whatever another program wrote; an id or name beyond this is not one.
constexpr qsizetype maxHintLength = 255;

// Icon names come from desktop files on this machine: an absolute path is used as a
// file, anything else as a theme name.
QIcon iconFor(const DesktopEntry &entry)
{
    if (entry.iconName.isEmpty())
        return {};
    if (QFileInfo(entry.iconName).isAbsolute())
        return QFileInfo::exists(entry.iconName) ? QIcon(entry.iconName) : QIcon();
    return QIcon::fromTheme(entry.iconName);
}

// The window's own icon from _NET_WM_ICON: images of width, height and that many ARGB
// pixels, one after another. Another program wrote it, so every size is checked against
// what is really there; the largest image up to 256 pixels wide is taken.
QIcon windowIcon(xcb_window_t window)
{
    constexpr quint32 maxSide = 256;
    const QList<quint32> data = x11::cardinalListProperty(window, x11::atom("_NET_WM_ICON"));
    qsizetype best = -1;
    quint32 bestWidth = 0;
    for (qsizetype at = 0; at + 2 <= data.size();) {
        const quint32 width = data[at], height = data[at + 1];
        if (width == 0 || height == 0 || width > 4096 || height > 4096
            || qsizetype(width) * height > data.size() - at - 2)
            break;
        if (width <= maxSide && height <= maxSide && width > bestWidth) {
            best = at;
            bestWidth = width;
        }
        at += 2 + qsizetype(width) * height;
    }
    if (best < 0)
        return {};
    const int width = int(data[best]), height = int(data[best + 1]);
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = data[best + 2 + qsizetype(y) * width + x];
    }
    return QIcon(QPixmap::fromImage(image));
}

// Application id a window names itself. Either hint is a bare id; KDE's may end in
// ".desktop".
QString selfDeclaredID(xcb_window_t window)
{
    QString id = QString::fromUtf8(x11::byteProperty(window, x11::atom("_GTK_APPLICATION_ID")));
    if (id.isEmpty())
        id = QString::fromUtf8(x11::byteProperty(window, x11::atom("_KDE_NET_WM_DESKTOP_FILE")));
    if (id.endsWith(QLatin1String(".desktop")))
        id.chop(int(qstrlen(".desktop")));
    return id.left(maxHintLength);
}

bool namesApplication(xcb_window_t window)
{
    const auto [instance, klass] = x11::wmClass(window);
    return !instance.isEmpty() || !klass.isEmpty() || !selfDeclaredID(window).isEmpty();
}

// The group leader of WM_HINTS (the ninth field, valid when the WindowGroupHint flag is set).
std::optional<xcb_window_t> windowGroup(xcb_window_t window)
{
    constexpr quint32 windowGroupHint = 1u << 6;
    const QList<quint32> hints = x11::cardinalListProperty(window, XCB_ATOM_WM_HINTS);
    if (hints.size() < 9 || !(hints[0] & windowGroupHint) || hints[8] == XCB_WINDOW_NONE)
        return std::nullopt;
    return hints[8];
}

// The clients a window manager lists, else every child of the root (no window manager).
QList<xcb_window_t> clientWindows()
{
    constexpr qsizetype maxClients = 4096;
    QList<quint32> clients = x11::cardinalListProperty(x11::rootWindow(), x11::atom("_NET_CLIENT_LIST"));
    if (clients.isEmpty()) {
        xcb_connection_t *c = x11::connection();
        x11::Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, x11::rootWindow()), nullptr));
        if (tree) {
            const xcb_window_t *children = xcb_query_tree_children(tree.get());
            clients = QList<quint32>(children, children + xcb_query_tree_children_length(tree.get()));
        }
    }
    return clients.mid(0, maxClients);
}

// A client window of the program that made `owner`: one holding its process id, or one
// made on the same X connection (the server gives each connection its own id range).
std::optional<xcb_window_t> sameProgramClient(xcb_window_t owner, std::optional<quint32> pid)
{
    const quint32 idMask = xcb_get_setup(x11::connection())->resource_id_mask;
    const QList<xcb_window_t> clients = clientWindows();
    for (const xcb_window_t client : clients) {
        if ((client & ~idMask) == (owner & ~idMask) && namesApplication(client))
            return client;
    }
    if (!pid)
        return std::nullopt;
    const xcb_atom_t pidAtom = x11::atom("_NET_WM_PID");
    for (const xcb_window_t client : clients) {
        if (x11::cardinalProperty(client, pidAtom) == pid && namesApplication(client))
            return client;
    }
    return std::nullopt;
}

// The window that tells which program owns the selection through `owner`.
std::optional<xcb_window_t> ownerClient(xcb_window_t owner)
{
    constexpr int maxDepth = 32;
    xcb_window_t window = owner;
    for (int depth = 0; depth < maxDepth; ++depth) {
        if (namesApplication(window))
            return window;
        // The owner may sit on another screen than the first, so its own root ends the walk.
        const auto parent = x11::parentOf(window);
        if (!parent || parent->window == parent->root)
            break;
        window = parent->window;
    }
    const auto leader = x11::windowProperty(owner, x11::atom("WM_CLIENT_LEADER"));
    for (const auto &linked : {leader, x11::windowProperty(owner, XCB_ATOM_WM_TRANSIENT_FOR), windowGroup(owner)}) {
        if (linked && *linked != XCB_WINDOW_NONE && namesApplication(*linked))
            return linked;
    }
    const xcb_atom_t pidAtom = x11::atom("_NET_WM_PID");
    std::optional<quint32> pid = x11::cardinalProperty(owner, pidAtom);
    if (!pid && leader)
        pid = x11::cardinalProperty(*leader, pidAtom);
    return sameProgramClient(owner, pid);
}

} // namespace

X11SourceAppResolver::X11SourceAppResolver(DesktopEntryIndex index)
    : m_index(std::move(index))
{
}

const DesktopEntryIndex &X11SourceAppResolver::index() const
{
    if (!m_index)
        m_index = DesktopEntryIndex::load();
    return *m_index;
}

SourceApp X11SourceAppResolver::current() const
{
    const auto window = x11::activeWindow();
    return window ? describe(*window) : SourceApp();
}

SourceApp X11SourceAppResolver::clipboardOwner() const
{
    if (const auto owner = x11::selectionOwner("CLIPBOARD")) {
        if (const auto client = ownerClient(*owner)) {
            if (SourceApp app = describe(*client); app.bundleID)
                return app;
        }
    }
    return current();
}

SourceApp X11SourceAppResolver::describe(quint32 window) const
{
    auto [instance, klass] = x11::wmClass(window);
    instance.truncate(maxHintLength);
    klass.truncate(maxHintLength);
    if (const auto entry = index().match(selfDeclaredID(window), klass, instance)) {
        const QIcon icon = iconFor(*entry);
        return {entry->id, entry->name, icon.isNull() ? windowIcon(window) : icon};
    }
    const QString id = klass.isEmpty() ? instance : klass;
    if (id.isEmpty())
        return {};
    return {id, id, windowIcon(window)};
}

QIcon X11SourceAppResolver::icon(const std::optional<QString> &bundleID) const
{
    if (!bundleID)
        return {};
    const auto entry = index().entry(*bundleID);
    return entry ? iconFor(*entry) : QIcon();
}

} // namespace ferrow
