/*
 * Builds the tray menu as plain data from a MenuBarState snapshot, for MenuBarView to render. The
 * helpers fix each kind's defaults: commands are enabled unless told otherwise, separators and
 * labels are disabled and carry no action. When the environment failed to start, the menu shrinks
 * to a notice and Quit.
 */
#include "MenuBarModel.h"

namespace ferrow::MenuBarModel {

namespace {
MenuBarItem command(QString title, MenuBarAction action, QString hint = {}, bool enabled = true)
{
    return MenuBarItem{MenuBarItem::Kind::Command, std::move(title), std::move(hint), enabled, action};
}
MenuBarItem commandWithKey(QString title, MenuBarAction action, QString key)
{
    // The key is passed as the hint, so the text shown beside the title and the key matched while
    // open are the same string.
    MenuBarItem item = command(std::move(title), action, std::move(key));
    item.actsWhileOpen = true;
    return item;
}
MenuBarItem separator() { return MenuBarItem{MenuBarItem::Kind::Separator, {}, {}, false, MenuBarAction::None}; }
MenuBarItem label(QString title) { return MenuBarItem{MenuBarItem::Kind::Label, std::move(title), {}, false, MenuBarAction::None}; }
} // namespace

QList<MenuBarItem> items(const MenuBarState &state)
{
    // The fallback Quit has no Ctrl+Q hint, so it acts only by a click.
    if (!state.environmentPresent)
        return {label(state.productName + QStringLiteral(" failed to start")),
                command(QStringLiteral("Quit"), MenuBarAction::Quit)};

    QList<MenuBarItem> menu;
    // An empty shortcutHint leaves the item with no text beside it.
    menu << command(QStringLiteral("Open Clipboard History"), MenuBarAction::OpenHistory, state.shortcutHint)
         << separator()
         << label(state.isCapturing ? QStringLiteral("Capturing") : QStringLiteral("Paused"))
         << command(state.isCapturing ? QStringLiteral("Pause Capture") : QStringLiteral("Resume Capture"),
                    MenuBarAction::ToggleCapture)
         << command(QStringLiteral("Clear History"), MenuBarAction::ClearHistory)
         << separator()
         << commandWithKey(QStringLiteral("Preferences..."), MenuBarAction::Preferences, QStringLiteral("Ctrl+,"));
    // The item appears only with an update controller, and stays greyed while canCheckForUpdates
    // is false.
    if (state.hasUpdates)
        menu << command(QStringLiteral("Check for Updates\u2026"), MenuBarAction::CheckForUpdates, {},
                        state.canCheckForUpdates);
    menu << commandWithKey(QStringLiteral("Quit ") + state.productName, MenuBarAction::Quit, QStringLiteral("Ctrl+Q"));
    return menu;
}

} // namespace ferrow::MenuBarModel
