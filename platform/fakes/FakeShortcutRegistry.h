#pragma once

#include "platform/ShortcutRegistry.h"

#include <QHash>
#include <QSet>

namespace ferrow {

// In-memory registry for tests: press() plays a key press, holdElsewhere() makes a
// combination behave as if another program had grabbed it.
class FakeShortcutRegistry final : public ShortcutRegistry {
    Q_OBJECT
public:
    using ShortcutRegistry::ShortcutRegistry;

    void define(const QString &name, QKeyCombination defaultShortcut) override;
    std::optional<QKeyCombination> shortcut(const QString &name) const override;
    void setShortcut(const QString &name, std::optional<QKeyCombination> shortcut) override;
    ShortcutState state(const QString &name) const override;

    // Emits activated() when the name's shortcut is active; returns whether it did.
    bool press(const QString &name);
    void holdElsewhere(QKeyCombination combination);
    // Presets a stored choice, as left by an earlier launch (absent = cleared).
    void setStored(const QString &name, std::optional<QKeyCombination> shortcut);

private:
    struct Entry {
        QKeyCombination defaultShortcut;
        std::optional<std::optional<QKeyCombination>> stored;
        bool defined = false;
    };
    void refresh(const QString &name);

    QHash<QString, Entry> m_entries;
    QSet<int> m_heldElsewhere;
};

} // namespace ferrow
