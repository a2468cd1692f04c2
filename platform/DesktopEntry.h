#pragma once

#include <QString>

namespace ferrow {

// One installed application, as its desktop entry describes it.
struct DesktopEntry {
    QString id;             // desktop-file id without ".desktop", e.g. "org.gnome.TextEditor"
    QString name;           // the localized Name
    QString iconName;       // Icon: a theme name or an absolute path
    QString startupWMClass; // StartupWMClass, may be empty
};

} // namespace ferrow
