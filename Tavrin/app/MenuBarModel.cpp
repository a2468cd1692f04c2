#include "MenuBarModel.h"

namespace ferrow::MenuBarModel {

namespace {
MenuBarItem command(QString title, MenuBarAction action, QString hint = {}, bool enabled = true)
{
    return MenuBarItem{MenuBarItem::Kind::Command, std::move(title), std::move(hint), enabled, action};
}
MenuBarItem separator() { return MenuBarItem{MenuBarItem::Kind::Separator, {}, {}, false, MenuBarAction::None}; }
MenuBarItem label(QString title) { return MenuBarItem{MenuBarItem::Kind::Label, std::move(title), {}, false, MenuBarAction::None}; }
} // namespace

QList<MenuBarItem> items(const MenuBarState &state)
{
    if (!state.environmentPresent)
        return {label(state.productName + QStringLiteral(" failed to start")),
                command(QStringLiteral("Quit"), MenuBarAction::Quit)};

    QList<MenuBarItem> menu;
    menu << command(QStringLiteral("Open Clipboard History"), MenuBarAction::OpenHistory, state.shortcutHint)
         << separator()
         << label(state.isCapturing ? QStringLiteral("Capturing") : QStringLiteral("Paused"))
         << command(state.isCapturing ? QStringLiteral("Pause Capture") : QStringLiteral("Resume Capture"),
                    MenuBarAction::ToggleCapture)
         << command(QStringLiteral("Clear History"), MenuBarAction::ClearHistory)
         << separator()
         << command(QStringLiteral("Preferences..."), MenuBarAction::Preferences, QStringLiteral("Ctrl+,"));
    if (state.hasUpdates)
        menu << command(QStringLiteral("Check for Updates\u2026"), MenuBarAction::CheckForUpdates, {},
                        state.canCheckForUpdates);
    menu << command(QStringLiteral("Quit ") + state.productName, MenuBarAction::Quit, QStringLiteral("Ctrl+Q"));
    return menu;
}

} // namespace ferrow::MenuBarModel
