/*
 * Holds one entry per name with a default shortcut, a defined flag and a stored choice. The outer
 * optional of the stored choice tells whether any choice was stored, and the inner one may hold a
 * cleared shortcut. shortcut() prefers the stored choice over the default, and state() turns it
 * into inactive, conflict or active against the combinations held elsewhere. press() emits
 * activated() only for active names, and each change emits stateChanged() through refresh().
 */
#include "platform/FakeShortcutRegistry.h"

namespace ferrow {

void FakeShortcutRegistry::define(const QString &name, QKeyCombination defaultShortcut)
{
    // operator[] creates the entry on first use and keeps any stored choice already preset for it.
    Entry &entry = m_entries[name];
    entry.defaultShortcut = defaultShortcut;
    entry.defined = true;
    refresh(name);
}

std::optional<QKeyCombination> FakeShortcutRegistry::shortcut(const QString &name) const
{
    const auto it = m_entries.find(name);
    if (it == m_entries.end())
        return std::nullopt;
    // A stored cleared choice returns nullopt even when a default exists.
    if (it->stored)
        return *it->stored;
    if (!it->defined)
        return std::nullopt;
    return it->defaultShortcut;
}

void FakeShortcutRegistry::setShortcut(const QString &name, std::optional<QKeyCombination> shortcut)
{
    m_entries[name].stored = shortcut;
    Q_EMIT shortcutChanged(name);
    refresh(name);
}

ShortcutState FakeShortcutRegistry::state(const QString &name) const
{
    const auto it = m_entries.find(name);
    // An entry made only by setShortcut() or setStored() is never defined, so it stays inactive
    // even though shortcut() may return its stored combination.
    if (it == m_entries.end() || !it->defined)
        return ShortcutState::inactive;
    const auto current = shortcut(name);
    if (!current)
        return ShortcutState::inactive;
    // Compared as combined key-and-modifier ints, so holding Ctrl+Shift+V elsewhere conflicts only
    // with exactly that combination.
    return m_heldElsewhere.contains(current->toCombined()) ? ShortcutState::conflict
                                                           : ShortcutState::active;
}

bool FakeShortcutRegistry::press(const QString &name)
{
    if (state(name) != ShortcutState::active)
        return false;
    Q_EMIT activated(name);
    return true;
}

void FakeShortcutRegistry::holdElsewhere(QKeyCombination combination)
{
    m_heldElsewhere.insert(combination.toCombined());
    // Every name is refreshed, not only the ones using the combination.
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        refresh(it.key());
}

void FakeShortcutRegistry::setStored(const QString &name, std::optional<QKeyCombination> shortcut)
{
    // Unlike setShortcut(), this emits neither shortcutChanged() nor stateChanged().
    m_entries[name].stored = shortcut;
}

void FakeShortcutRegistry::refresh(const QString &name)
{
    Q_EMIT stateChanged(name);
}

} // namespace ferrow
