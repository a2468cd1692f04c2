#pragma once

#include <Qt>

#include <optional>

namespace ferrow {

// What a key press in the history panel asks for. The panel controller carries the
// action out against the panel model; the map itself only reads the key.
enum class PanelCommand {
    Paste,          // Return, keypad Enter
    QuickPaste,     // Ctrl+1 ... Ctrl+9 (digit in PanelKeyAction::digit)
    Dismiss,        // Escape: closes the preview first, then the panel
    CycleForward,   // Tab
    CycleBackward,  // Shift+Tab
    MoveUp,
    MoveDown,
    MoveLeft,
    MoveRight,
    TogglePreview,  // Space (not while searching), Ctrl+Y
    CopyAndHide,    // Ctrl+C
    TogglePin,      // Ctrl+P
    DeleteSelected, // Ctrl+Backspace
};

struct PanelKeyPress {
    int key = 0;                          // Qt::Key
    Qt::KeyboardModifiers modifiers;
    quint32 nativeScanCode = 0;           // the X11 keycode under xcb, 0 where the platform has none
};

struct PanelKeyAction {
    PanelCommand command;
    std::optional<bool> plainTextOnly;    // paste commands: true with Shift, else the setting decides
    int digit = 0;                        // QuickPaste only: 1 to 9
};

namespace PanelKeyMap {

// The action for a key press, or nothing when the key is not the panel's and must
// reach the search field. Only Ctrl and Shift are looked at.
std::optional<PanelKeyAction> actionFor(const PanelKeyPress &press, bool isSearching);

// The quick-paste digit of a number-row key, read from the physical key so that
// Ctrl+Shift+1 (which Qt reports as "!") still means 1. Keypad keys and 0 have none.
std::optional<int> digit(const PanelKeyPress &press);

} // namespace PanelKeyMap

} // namespace ferrow
