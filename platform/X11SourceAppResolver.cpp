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
    if (!window)
        return {};
    auto [instance, klass] = x11::wmClass(*window);
    instance.truncate(maxHintLength);
    klass.truncate(maxHintLength);
    if (const auto entry = index().match(selfDeclaredID(*window), klass, instance)) {
        const QIcon icon = iconFor(*entry);
        return {entry->id, entry->name, icon.isNull() ? windowIcon(*window) : icon};
    }
    const QString id = klass.isEmpty() ? instance : klass;
    if (id.isEmpty())
        return {};
    return {id, id, windowIcon(*window)};
}

QIcon X11SourceAppResolver::icon(const std::optional<QString> &bundleID) const
{
    if (!bundleID)
        return {};
    const auto entry = index().entry(*bundleID);
    return entry ? iconFor(*entry) : QIcon();
}

} // namespace ferrow
