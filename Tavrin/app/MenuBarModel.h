#pragma once

#include <QList>
#include <QString>

namespace ferrow {

enum class MenuBarAction { None, OpenHistory, ToggleCapture, ClearHistory, Preferences, CheckForUpdates, Quit };

struct MenuBarItem {
    enum class Kind { Command, Separator, Label };
    Kind kind = Kind::Command;
    QString title;        // plain text; the tray escapes "&" itself
    QString shortcutHint; // shown beside the title
    bool enabled = true;
    MenuBarAction action = MenuBarAction::None;
    // The hint is also a key that acts while the menu is open. The global shortcut's hint is
    // not: the X server hands that key to its grab, never to the menu.
    bool actsWhileOpen = false;
};

// What the menu shows, read fresh each time it opens.
struct MenuBarState {
    QString productName;
    bool environmentPresent = true;
    bool isCapturing = false;
    bool hasUpdates = false;          // an update controller exists
    bool canCheckForUpdates = false;
    QString shortcutHint;             // the shortcut actually registered, "" when none
};

namespace MenuBarModel {
// The tray menu's items, top to bottom.
QList<MenuBarItem> items(const MenuBarState &state);
} // namespace MenuBarModel

} // namespace ferrow
