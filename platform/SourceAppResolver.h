#pragma once

#include <QIcon>
#include <QString>

#include <optional>

namespace ferrow {

// The application in front. bundleID is the desktop-file id (e.g. "org.gnome.TextEditor")
// when one matches, else the window's WM_CLASS class; the same id is used by capture, the
// ignore list and icon lookup. name and icon are for display only. All absent when no
// window is in front.
struct SourceApp {
    std::optional<QString> bundleID;
    std::optional<QString> name;
    QIcon icon;

    friend bool operator==(const SourceApp &a, const SourceApp &b)
    {
        return a.bundleID == b.bundleID && a.name == b.name;
    }
};

// Names the application in front, or the one that owns the clipboard, and finds
// application icons. Main thread only.
// Names and ids come from other programs: they are looked up, never turned into a path
// or a command.
class SourceAppResolver {
public:
    using SourceApp = ferrow::SourceApp;

    virtual ~SourceAppResolver() = default;

    virtual SourceApp current() const = 0;
    // The application that made the clipboard's content: the program owning the selection,
    // which may run in the background. The application in front when the owner tells
    // nothing about itself.
    virtual SourceApp clipboardOwner() const { return current(); }
    // The icon of the installed application with this id; null when none has it.
    virtual QIcon icon(const std::optional<QString> &bundleID) const = 0;
};

} // namespace ferrow
