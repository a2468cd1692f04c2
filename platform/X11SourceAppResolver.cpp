#include "platform/X11SourceAppResolver.h"

#include "platform/X11Support.h"

#include <QFileInfo>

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
    if (const auto entry = index().match(selfDeclaredID(*window), klass, instance))
        return {entry->id, entry->name, iconFor(*entry)};
    const QString id = klass.isEmpty() ? instance : klass;
    if (id.isEmpty())
        return {};
    return {id, id, QIcon()};
}

QIcon X11SourceAppResolver::icon(const std::optional<QString> &bundleID) const
{
    if (!bundleID)
        return {};
    const auto entry = index().entry(*bundleID);
    return entry ? iconFor(*entry) : QIcon();
}

} // namespace ferrow
