#pragma once

#include "platform/DesktopEntryIndex.h"
#include "platform/SourceAppResolver.h"

namespace ferrow {

// The application of the X11 window in front: _NET_ACTIVE_WINDOW from the window manager,
// else the window holding input focus (walked up to its top-level client). Its id is the
// desktop-file id that matches the window (_GTK_APPLICATION_ID, _KDE_NET_WM_DESKTOP_FILE,
// WM_CLASS against StartupWMClass or the file name), else the WM_CLASS class. Without an
// X11 display every answer is absent.
class X11SourceAppResolver final : public SourceAppResolver {
public:
    // The index is read once, here; an application installed later gets a WM_CLASS id.
    explicit X11SourceAppResolver(DesktopEntryIndex index = DesktopEntryIndex::load());

    SourceApp current() const override;
    QIcon icon(const std::optional<QString> &bundleID) const override;

private:
    DesktopEntryIndex m_index;
};

} // namespace ferrow
