/*
 * Binds the global toggle shortcut in the shortcut registry and moves a stored previous default to
 * the current one, once. It also passes the registry's activations of that shortcut to a stored
 * callback and formats the shortcut for the menu.
 */
#include "HotkeyManager.h"

#include "SettingsStore.h"

#include "platform/ShortcutRegistry.h"

#include <QKeySequence>
#include <QSettings>

namespace ferrow {

HotkeyManager::HotkeyManager(ShortcutRegistry &registry, QObject *parent) : QObject(parent), m_registry(registry) {}

void HotkeyManager::migrateOnce(QSettings &defaults)
{
    // This runs on every call, before the flag check, so the registry knows the default even after
    // the migration is done.
    m_registry.define(toggleHistoryPanel, defaultShortcut);
    const char *flag = SettingsStore::Keys::hotkeyMigrated;
    if (SettingsStore::storedBool(defaults, flag).value_or(false))
        return;
    defaults.setValue(QLatin1String(flag), true); // first, so the migration never runs twice
    defaults.sync();
    if (m_registry.shortcut(toggleHistoryPanel) == previousDefault)
        m_registry.setShortcut(toggleHistoryPanel, defaultShortcut);
}

void HotkeyManager::registerToggle(std::function<void()> onToggle)
{
    m_onToggle = std::move(onToggle);
    // A second call only replaces the callback: the connection is made once, so one press never
    // runs the toggle twice.
    if (m_connected)
        return;
    m_connected = true;
    connect(&m_registry, &ShortcutRegistry::activated, this, [this](const QString &name) {
        if (name == toggleHistoryPanel && m_onToggle)
            m_onToggle();
    });
}

QString HotkeyManager::shortcutHint() const
{
    const auto shortcut = m_registry.shortcut(toggleHistoryPanel);
    if (!shortcut || m_registry.state(toggleHistoryPanel) != ShortcutState::active)
        return {};
    return QKeySequence(*shortcut).toString(QKeySequence::NativeText);
}

} // namespace ferrow
