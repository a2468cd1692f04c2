#pragma once

#include "platform/DesktopEntryIndex.h"
#include "platform/SourceAppResolver.h"

#include <optional>

namespace ferrow {

// The application of the X11 window in front: _NET_ACTIVE_WINDOW from the window manager,
// else the window holding input focus (walked up to its top-level client). Its id is the
// desktop-file id that matches the window (_GTK_APPLICATION_ID, _KDE_NET_WM_DESKTOP_FILE,
// WM_CLASS against StartupWMClass or the file name), else the WM_CLASS class. Without an
// X11 display every answer is absent.
// The clipboard's owner is often a hidden helper window a toolkit made for the selection;
// it is traced to a client window of the same program (see clipboardOwner()).
class X11SourceAppResolver final : public SourceAppResolver {
public:
    // Reads the installed applications once, on first use (not at launch); an application
    // installed later gets its WM_CLASS id.
    X11SourceAppResolver() = default;
    explicit X11SourceAppResolver(DesktopEntryIndex index);

    SourceApp current() const override;
    // The client window behind the CLIPBOARD owner: the owner or its ancestor with WM_CLASS,
    // else the window its WM_CLIENT_LEADER, WM_TRANSIENT_FOR or window group names, else a
    // client window made on the owner's X connection or carrying its _NET_WM_PID.
    // The front application when none is found (a bare program such as xclip).
    SourceApp clipboardOwner() const override;
    QIcon icon(const std::optional<QString> &bundleID) const override;

private:
    const DesktopEntryIndex &index() const;
    SourceApp describe(quint32 window) const; // an xcb_window_t

    mutable std::optional<DesktopEntryIndex> m_index;
};

} // namespace ferrow
