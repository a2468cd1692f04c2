/*
 * Turns a panel key press into a PanelCommand. digit prefers the physical keycode, so the layout
 * and Shift cannot change which number a key means, and falls back to the Qt key only when there
 * is no scan code. actionFor tries Ctrl plus a digit first, as a quick paste, and otherwise looks
 * up the key itself. Shift sets plainTextOnly to true, and leaves it unset otherwise.
 */
#include "PanelKeyMap.h"

namespace ferrow::PanelKeyMap {

namespace {

// X11 keycodes of the number row keys 1 to 9 (evdev: scan code + 8); 0 is keycode 19.
constexpr quint32 kFirstDigitKeycode = 10;
constexpr quint32 kLastDigitKeycode = 18;

// Without a scan code (offscreen, synthetic events) fall back to the key itself, and to
// the shifted symbols of the US layout, which is how Ctrl+Shift+digit arrives there.
std::optional<int> digitFromKey(int key)
{
    // Key_1 to Key_9 are consecutive, so Key_3 minus Key_0 gives 3.
    if (key >= Qt::Key_1 && key <= Qt::Key_9)
        return key - Qt::Key_0;
    static constexpr int shifted[] = {Qt::Key_Exclam,     Qt::Key_At,        Qt::Key_NumberSign,
                                      Qt::Key_Dollar,     Qt::Key_Percent,   Qt::Key_AsciiCircum,
                                      Qt::Key_Ampersand,  Qt::Key_Asterisk,  Qt::Key_ParenLeft};
    // The index in the table plus one is the digit: Key_Exclam at index 0 gives 1, Key_ParenLeft
    // at index 8 gives 9.
    for (int i = 0; i < 9; ++i) {
        if (shifted[i] == key)
            return i + 1;
    }
    return std::nullopt;
}

PanelKeyAction act(PanelCommand command, std::optional<bool> plain = std::nullopt)
{
    return PanelKeyAction{command, plain, 0};
}

} // namespace

std::optional<int> digit(const PanelKeyPress &press)
{
    // A keypad digit carries KeypadModifier and never counts, even with a keycode in range.
    if (press.modifiers.testFlag(Qt::KeypadModifier))
        return std::nullopt;
    // A nonzero scan code decides alone, with no fallback to the key; for example keycode 12 gives
    // 3, and keycode 19 (the 0 key) gives nothing.
    if (press.nativeScanCode != 0) {
        if (press.nativeScanCode >= kFirstDigitKeycode && press.nativeScanCode <= kLastDigitKeycode)
            return int(press.nativeScanCode - kFirstDigitKeycode) + 1;
        return std::nullopt;
    }
    return digitFromKey(press.key);
}

std::optional<PanelKeyAction> actionFor(const PanelKeyPress &press, bool isSearching)
{
    const bool ctrl = press.modifiers.testFlag(Qt::ControlModifier);
    const bool shift = press.modifiers.testFlag(Qt::ShiftModifier);
    const std::optional<bool> plain = shift ? std::optional<bool>(true) : std::nullopt;

    // Ctrl+digit is tested before the switch; Ctrl with a keypad digit finds no digit, falls
    // through, and reaches the default case.
    if (ctrl) {
        if (const auto n = digit(press))
            return PanelKeyAction{PanelCommand::QuickPaste, plain, *n};
    }
    switch (press.key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return act(PanelCommand::Paste, plain);
    case Qt::Key_Escape:
        return act(PanelCommand::Dismiss);
    case Qt::Key_Tab:
        // Shift+Tab can arrive either as Tab with Shift held or as Key_Backtab; both cycle
        // backward.
        return act(shift ? PanelCommand::CycleBackward : PanelCommand::CycleForward);
    case Qt::Key_Backtab:
        return act(PanelCommand::CycleBackward);
    case Qt::Key_Down:
        return act(PanelCommand::MoveDown);
    case Qt::Key_Up:
        return act(PanelCommand::MoveUp);
    case Qt::Key_Left:
        // While searching, arrows and Space return nothing so they reach the text field as caret
        // moves and typed spaces.
        return isSearching ? std::nullopt : std::optional(act(PanelCommand::MoveLeft));
    case Qt::Key_Right:
        return isSearching ? std::nullopt : std::optional(act(PanelCommand::MoveRight));
    case Qt::Key_Space:
        return isSearching ? std::nullopt : std::optional(act(PanelCommand::TogglePreview));
    case Qt::Key_Y:
        // Without Ctrl these letters are plain typing and go to the search field.
        return ctrl ? std::optional(act(PanelCommand::TogglePreview)) : std::nullopt;
    case Qt::Key_C:
        return ctrl ? std::optional(act(PanelCommand::CopyAndHide)) : std::nullopt;
    case Qt::Key_P:
        return ctrl ? std::optional(act(PanelCommand::TogglePin)) : std::nullopt;
    case Qt::Key_Backspace:
        return ctrl ? std::optional(act(PanelCommand::DeleteSelected)) : std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace ferrow::PanelKeyMap
