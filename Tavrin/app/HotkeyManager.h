#pragma once

#include <QKeyCombination>
#include <QObject>
#include <QString>

#include <functional>

class QSettings;

namespace ferrow {

class ShortcutRegistry;

// Turns presses of the global shortcut "toggleHistoryPanel" into the panel toggle.
// Main thread only; once the manager is gone, presses do nothing.
class HotkeyManager : public QObject {
    Q_OBJECT

public:
    static inline const QString toggleHistoryPanel = QStringLiteral("toggleHistoryPanel");
    // Ctrl+V is the paste key on Linux; grabbing it would break paste everywhere.
    static constexpr QKeyCombination defaultShortcut{Qt::ControlModifier | Qt::AltModifier, Qt::Key_V};
    // The earlier default's Linux form, moved to the current default once.
    static constexpr QKeyCombination previousDefault{Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_V};

    explicit HotkeyManager(ShortcutRegistry &registry, QObject *parent = nullptr);

    // Defines the shortcut with its default, then, the first time only (while the flag
    // "ferrow.hotkeyMigratedToControlV.v1" is unset), replaces a stored previous default
    // by the current one. A user who records the previous default again keeps it.
    void migrateOnce(QSettings &defaults);

    // Stores the action and runs it on every press of the shortcut ("register" itself is
    // a reserved word in C++).
    void registerToggle(std::function<void()> onToggle);

    // The shortcut as the menu shows it, "" when none is in force (cleared or held by
    // another program).
    QString shortcutHint() const;

private:
    ShortcutRegistry &m_registry;
    std::function<void()> m_onToggle;
    bool m_connected = false;
};

} // namespace ferrow
