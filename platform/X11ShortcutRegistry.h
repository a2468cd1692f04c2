#pragma once

#include "platform/ShortcutRegistry.h"

#include <QAbstractNativeEventFilter>
#include <QHash>

class QSettings;

namespace ferrow {

// Global shortcuts as passive key grabs on the X11 root window.
//
// Each combination is grabbed four times, plain and with CapsLock, NumLock and both,
// since a grab matches modifiers exactly and would otherwise stop firing while NumLock is
// on. A grab another client already holds fails with BadAccess; that is reported as
// ShortcutState::conflict and logged, never lost silently. A held key fires once, however
// long it repeats. A keymap change re-grabs everything.
//
// Choices are stored in the given settings under "KeyboardShortcuts/<name>" as portable
// key-sequence text; "" means cleared, a missing key means the default.
class X11ShortcutRegistry final : public ShortcutRegistry, private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit X11ShortcutRegistry(QSettings &settings, QObject *parent = nullptr);
    ~X11ShortcutRegistry() override;

    void define(const QString &name, QKeyCombination defaultShortcut) override;
    std::optional<QKeyCombination> shortcut(const QString &name) const override;
    void setShortcut(const QString &name, std::optional<QKeyCombination> shortcut) override;
    ShortcutState state(const QString &name) const override;

    static QString storageKey(const QString &name);

private:
    struct Entry {
        QKeyCombination defaultShortcut;
        ShortcutState state = ShortcutState::inactive;
        quint8 keycode = 0;
        quint16 modifiers = 0;
        quint16 numLockMask = 0;
    };

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    void regrab(const QString &name);
    void ungrab(Entry &entry);
    void setState(const QString &name, ShortcutState state);
    void onKeyPress(quint8 keycode, quint16 state, quint32 time);
    void onMappingChanged();

    QSettings &m_settings;
    QHash<QString, Entry> m_entries;
    quint8 m_heldKey = 0;
    std::pair<quint8, quint32> m_lastRelease{0, 0};
};

} // namespace ferrow
