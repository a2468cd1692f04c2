#pragma once

#include <QKeyCombination>
#include <QObject>
#include <QString>

#include <optional>

namespace ferrow {

// State of one named shortcut.
enum class ShortcutState {
    inactive,    // cleared by the user, or not defined
    active,      // grabbed: presses reach activated()
    conflict,    // another program holds the combination; presses do not reach us
    unavailable, // no X11 display: global shortcuts cannot work at all
};

// Named global shortcuts that work whichever application is in front. A name is defined
// once with a default; the user's choice (or its absence, when cleared) is remembered
// across launches. Main thread only. Notify signals fire on every change.
class ShortcutRegistry : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ShortcutRegistry() override = default;

    // Defines a name with its default and activates its current shortcut. Defining a
    // name twice only replaces the default.
    virtual void define(const QString &name, QKeyCombination defaultShortcut) = 0;
    // The current shortcut: the stored choice, else the default; absent when cleared.
    virtual std::optional<QKeyCombination> shortcut(const QString &name) const = 0;
    // Stores and activates a new shortcut (absent clears it); the old one stops firing.
    virtual void setShortcut(const QString &name, std::optional<QKeyCombination> shortcut) = 0;
    virtual ShortcutState state(const QString &name) const = 0;

Q_SIGNALS:
    // Once per key press of the name's shortcut, never for key repeat or release.
    void activated(const QString &name);
    void shortcutChanged(const QString &name);
    void stateChanged(const QString &name);
};

} // namespace ferrow
