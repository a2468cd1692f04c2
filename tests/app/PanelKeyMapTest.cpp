/*
 * Checks PanelKeyMap::actionFor, which maps one key press in the history panel, together with
 * whether the panel is searching, to an optional command. Each table row gives a press and the
 * expected command with its plain-text flag and quick-paste digit, or nothing when the key should
 * go on to the search field as typing.
 */
#include "app/PanelKeyMap.h"

#include <gtest/gtest.h>

using namespace ferrow;

namespace {

constexpr auto Ctrl = Qt::ControlModifier;
constexpr auto Shift = Qt::ShiftModifier;

// One expected mapping; `digit` stays 0 unless the command is QuickPaste.
struct Row {
    const char *name;
    PanelKeyPress press;
    bool searching;
    std::optional<PanelCommand> command; // nothing: the key reaches the search field
    // Left unset unless the key itself asks for plain text, so a plain Return expects an empty
    // optional rather than false.
    std::optional<bool> plain = std::nullopt;
    int digit = 0;
};

// Builds a press from key code, modifiers and native scan code; a scan of 0 is how the rows
// express a press with no scan code.
PanelKeyPress key(int k, Qt::KeyboardModifiers m = {}, quint32 scan = 0) { return {k, m, scan}; }

} // namespace

TEST(PanelKeyMap, MapsEachKeyAsThePanelExpects)
{
    // Quick-paste digits come from the scan code when one is given: 10 gives 1 and 18 gives 9,
    // while 19 and keypad keys give none. So a layout that sends "&" for that key still
    // quick-pastes 1. Without a scan code, a shifted symbol such as "#" maps back to its digit and
    // sets plain. While searching, keys such as left, right, space and backspace are left to the
    // search field.
    const Row rows[] = {
        {"return pastes with the setting", key(Qt::Key_Return), false, PanelCommand::Paste},
        {"shift+return pastes plain", key(Qt::Key_Return, Shift), false, PanelCommand::Paste, true},
        {"ctrl+return pastes like return", key(Qt::Key_Return, Ctrl), true, PanelCommand::Paste},
        {"keypad enter pastes", key(Qt::Key_Enter, Qt::KeypadModifier), false, PanelCommand::Paste},
        {"escape dismisses", key(Qt::Key_Escape), true, PanelCommand::Dismiss},
        {"tab cycles forward", key(Qt::Key_Tab), true, PanelCommand::CycleForward},
        {"shift+tab arrives as backtab", key(Qt::Key_Backtab, Shift), false, PanelCommand::CycleBackward},
        {"down while searching", key(Qt::Key_Down), true, PanelCommand::MoveDown},
        {"up", key(Qt::Key_Up), false, PanelCommand::MoveUp},
        {"left moves the selection", key(Qt::Key_Left), false, PanelCommand::MoveLeft},
        {"left while searching moves the caret", key(Qt::Key_Left), true, std::nullopt},
        {"right while searching moves the caret", key(Qt::Key_Right), true, std::nullopt},
        {"space previews", key(Qt::Key_Space), false, PanelCommand::TogglePreview},
        {"space while searching types", key(Qt::Key_Space), true, std::nullopt},
        {"ctrl+y previews while searching", key(Qt::Key_Y, Ctrl), true, PanelCommand::TogglePreview},
        {"plain y types", key(Qt::Key_Y), false, std::nullopt},
        {"ctrl+c copies", key(Qt::Key_C, Ctrl), false, PanelCommand::CopyAndHide},
        {"ctrl+shift+c copies too", key(Qt::Key_C, Ctrl | Shift), false, PanelCommand::CopyAndHide},
        {"ctrl+p pins", key(Qt::Key_P, Ctrl), false, PanelCommand::TogglePin},
        {"ctrl+backspace deletes", key(Qt::Key_Backspace, Ctrl), false, PanelCommand::DeleteSelected},
        {"backspace edits the search", key(Qt::Key_Backspace), true, std::nullopt},
        {"letters type", key(Qt::Key_A), false, std::nullopt},
        {"digit without ctrl types", key(Qt::Key_1, {}, 10), false, std::nullopt},
        {"ctrl+1 quick-pastes", key(Qt::Key_1, Ctrl, 10), true, PanelCommand::QuickPaste, std::nullopt, 1},
        {"ctrl+shift+1 arrives as ! on the 1 key", key(Qt::Key_Exclam, Ctrl | Shift, 10), false,
         PanelCommand::QuickPaste, true, 1},
        {"ctrl+9 by keycode", key(Qt::Key_9, Ctrl, 18), false, PanelCommand::QuickPaste, std::nullopt, 9},
        {"ctrl+0 is not a quick-paste key", key(Qt::Key_0, Ctrl, 19), false, std::nullopt},
        {"ctrl+keypad 1 is not a quick-paste key", key(Qt::Key_End, Ctrl | Qt::KeypadModifier, 87), false,
         std::nullopt},
        {"ctrl+keypad digit without scan code", key(Qt::Key_1, Ctrl | Qt::KeypadModifier), false, std::nullopt},
        {"ctrl+shift+3 without scan code", key(Qt::Key_NumberSign, Ctrl | Shift), false, PanelCommand::QuickPaste,
         true, 3},
        {"ctrl+digit on another layout reads the physical key", key(Qt::Key_Ampersand, Ctrl, 10), false,
         PanelCommand::QuickPaste, std::nullopt, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // `searching` decides only the cases that differ by it; the same press can map to a
        // command or to nothing.
        const auto action = PanelKeyMap::actionFor(row.press, row.searching);
        // ASSERT returns from the whole test, so a mismatch here skips every later row; the
        // dereference of row.command below relies on both sides being set.
        ASSERT_EQ(action.has_value(), row.command.has_value());
        if (!action)
            continue;
        EXPECT_EQ(action->command, *row.command);
        EXPECT_EQ(action->plainTextOnly, row.plain);
        EXPECT_EQ(action->digit, row.digit);
    }
}
