/*
 * Turns each defined name into passive key grabs on the root window, and matching root-window
 * presses back into activated(). Both define and setShortcut end in regrab. It drops the old
 * grabs, resolves the name from the settings through shortcut(), maps the Qt key to a keycode and
 * grabs each lock variant, then records the outcome as the entry's state. Each Entry keeps its
 * keycode, X modifier mask and NumLock bit, so ungrab releases exactly what was requested and
 * onKeyPress matches against it. A native event filter feeds presses, releases and keymap changes
 * in.
 */
#include "platform/X11ShortcutRegistry.h"

#include "platform/PlatformLog.h"
#include "platform/X11Support.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QSettings>

#include <xcb/xcb_keysyms.h>

#include <array>

namespace ferrow {

namespace {

constexpr quint8 badAccess = 10;
constexpr quint16 lockMask = XCB_MOD_MASK_LOCK;
constexpr quint16 usualNumLockMask = XCB_MOD_MASK_2;
constexpr xcb_keysym_t numLockKeysym = 0xff7f;
// Only Shift, Control, Mod1 and Mod4 take part in matching a press; other bits of the event state
// are ignored.
constexpr quint16 relevantMask = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1
    | XCB_MOD_MASK_4;

struct KeySymbolsDeleter {
    void operator()(xcb_key_symbols_t *symbols) const noexcept { xcb_key_symbols_free(symbols); }
};

// Alt is mapped to Mod1 and Meta to Mod4.
quint16 x11Modifiers(Qt::KeyboardModifiers modifiers)
{
    quint16 mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & Qt::MetaModifier)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

// X keysym of a Qt key. Latin-1 keys share their codes (letters as lower case); the
// function and editing keys are listed.
xcb_keysym_t keysym(Qt::Key key)
{
    // Qt letter codes are the upper-case ASCII values, so Key_Q becomes 'a' + 16 = 'q'. Other
    // Latin-1 codes pass through unchanged, and F3 gives 0xffbe + 2.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return xcb_keysym_t(key - Qt::Key_A + 'a');
    if (key >= Qt::Key_Space && key <= Qt::Key_ydiaeresis)
        return xcb_keysym_t(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return xcb_keysym_t(0xffbe + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Escape: return 0xff1b;
    case Qt::Key_Tab: return 0xff09;
    case Qt::Key_Backspace: return 0xff08;
    case Qt::Key_Return: return 0xff0d;
    case Qt::Key_Enter: return 0xff8d;
    case Qt::Key_Insert: return 0xff63;
    case Qt::Key_Delete: return 0xffff;
    case Qt::Key_Pause: return 0xff13;
    case Qt::Key_Print: return 0xff61;
    case Qt::Key_Home: return 0xff50;
    case Qt::Key_End: return 0xff57;
    case Qt::Key_Left: return 0xff51;
    case Qt::Key_Up: return 0xff52;
    case Qt::Key_Right: return 0xff53;
    case Qt::Key_Down: return 0xff54;
    case Qt::Key_PageUp: return 0xff55;
    case Qt::Key_PageDown: return 0xff56;
    // 0 means no keysym: keycodeFor then returns 0 and regrab leaves the name inactive.
    default: return 0;
    }
}

// The modifier bit Num_Lock sets in this keymap; Mod2 on nearly every one.
quint16 numLockMask(xcb_connection_t *c)
{
    std::unique_ptr<xcb_key_symbols_t, KeySymbolsDeleter> symbols(xcb_key_symbols_alloc(c));
    // The result is a malloc'd keycode list ending in 0, which the inner loop below walks.
    x11::Reply<xcb_keycode_t> numLock(xcb_key_symbols_get_keycode(symbols.get(), numLockKeysym));
    x11::Reply<xcb_get_modifier_mapping_reply_t> map(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (!numLock || !map)
        return usualNumLockMask;
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(map.get());
    const int perModifier = map->keycodes_per_modifier;
    // The modifier map has 8 rows of keycodes_per_modifier slots, with 0 marking unused slots. The
    // first row holding a Num_Lock keycode gives the bit: row 4 gives 1 << 4, which is Mod2.
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t code = codes[modifier * perModifier + i];
            for (const xcb_keycode_t *n = numLock.get(); code != 0 && *n != 0; ++n) {
                if (*n == code)
                    return quint16(1u << modifier);
            }
        }
    }
    return usualNumLockMask;
}

std::array<quint16, 4> lockVariants(quint16 numLock)
{
    // With NumLock on Mod2 this yields none, Lock, Mod2 and Lock|Mod2: the four lock states in
    // which one combination must fire.
    return {0, lockMask, numLock, quint16(lockMask | numLock)};
}

quint8 keycodeFor(xcb_connection_t *c, Qt::Key key)
{
    const xcb_keysym_t sym = keysym(key);
    if (sym == 0)
        return 0;
    std::unique_ptr<xcb_key_symbols_t, KeySymbolsDeleter> symbols(xcb_key_symbols_alloc(c));
    x11::Reply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbols.get(), sym));
    return codes ? codes.get()[0] : 0;
}

} // namespace

X11ShortcutRegistry::X11ShortcutRegistry(QSettings &settings, QObject *parent)
    : ShortcutRegistry(parent)
    , m_settings(settings)
{
    if (x11::connection())
        QCoreApplication::instance()->installNativeEventFilter(this);
}

X11ShortcutRegistry::~X11ShortcutRegistry()
{
    // Grabs are released on the server; the filter is removed only while the application object
    // still exists.
    for (Entry &entry : m_entries)
        ungrab(entry);
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

QString X11ShortcutRegistry::storageKey(const QString &name)
{
    return QStringLiteral("KeyboardShortcuts/") + name;
}

void X11ShortcutRegistry::define(const QString &name, QKeyCombination defaultShortcut)
{
    // The entry is inserted on first use; a second call only overwrites the default, then
    // re-resolves and re-grabs.
    m_entries[name].defaultShortcut = defaultShortcut;
    regrab(name);
}

std::optional<QKeyCombination> X11ShortcutRegistry::shortcut(const QString &name) const
{
    // An undefined name has no shortcut even when the settings hold a value for it.
    const auto entry = m_entries.constFind(name);
    if (entry == m_entries.cend())
        return std::nullopt;
    const QVariant stored = m_settings.value(storageKey(name));
    if (!stored.isValid())
        return entry->defaultShortcut;
    const QString text = stored.toString();
    if (text.isEmpty())
        return std::nullopt;
    // PortableText is the format setShortcut writes, so stored key names do not depend on the UI
    // language.
    const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    // A value we cannot read falls back to the default rather than leaving no shortcut.
    if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown)
        return entry->defaultShortcut;
    return sequence[0];
}

void X11ShortcutRegistry::setShortcut(const QString &name, std::optional<QKeyCombination> shortcut)
{
    // A cleared shortcut is stored as an empty string so it stays distinct from a missing key,
    // which would bring the default back.
    m_settings.setValue(storageKey(name),
                        shortcut ? QKeySequence(*shortcut).toString(QKeySequence::PortableText)
                                 : QString());
    m_settings.sync();
    // This is emitted before regrab, so listeners already see the new shortcut() while state()
    // still shows the old grab until stateChanged follows.
    Q_EMIT shortcutChanged(name);
    // A name not yet defined only has its choice stored; define picks it up later.
    if (m_entries.contains(name))
        regrab(name);
}

ShortcutState X11ShortcutRegistry::state(const QString &name) const
{
    const auto entry = m_entries.constFind(name);
    return entry == m_entries.cend() ? ShortcutState::inactive : entry->state;
}

void X11ShortcutRegistry::regrab(const QString &name)
{
    Entry &entry = m_entries[name];
    // Old grabs go first, so a changed or cleared shortcut stops firing even if the new grab
    // fails.
    ungrab(entry);
    const auto combination = shortcut(name);
    xcb_connection_t *c = x11::connection();
    if (!combination)
        return setState(name, ShortcutState::inactive);
    if (!c)
        return setState(name, ShortcutState::unavailable);
    const quint8 keycode = keycodeFor(c, combination->key());
    if (keycode == 0) {
        qCWarning(log::platform) << "No key on this keyboard for the shortcut" << name;
        return setState(name, ShortcutState::inactive);
    }
    entry.keycode = keycode;
    entry.modifiers = x11Modifiers(combination->keyboardModifiers());
    bool held = false;
    // This is looked up on every grab, so a keymap change that moves NumLock is picked up.
    entry.numLockMask = numLockMask(c);
    // owner_events false: the press is always reported on the root window, also while one
    // of our own windows (the panel) has the keyboard.
    for (const quint16 variant : lockVariants(entry.numLockMask)) {
        // Checked requests return each failure as an error; only BadAccess marks the combination
        // as held by another client.
        const auto cookie = xcb_grab_key_checked(c, 0, x11::rootWindow(), entry.modifiers | variant,
                                                 keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        x11::Reply<xcb_generic_error_t> error(xcb_request_check(c, cookie));
        held = held || (error && error->error_code == badAccess);
    }
    // One refused variant is enough: the granted ones are released and the name reports conflict
    // rather than firing only in some lock states.
    if (held) {
        ungrab(entry);
        qCWarning(log::platform) << "Shortcut" << name << QKeySequence(*combination).toString()
                                 << "is held by another program";
        return setState(name, ShortcutState::conflict);
    }
    setState(name, ShortcutState::active);
}

void X11ShortcutRegistry::ungrab(Entry &entry)
{
    xcb_connection_t *c = x11::connection();
    // Also after a refused grab: the variants that were granted must not stay behind.
    // Ungrabbing what another client holds does nothing.
    if (c && entry.keycode != 0) {
        for (const quint16 variant : lockVariants(entry.numLockMask))
            xcb_ungrab_key(c, entry.keycode, x11::rootWindow(), entry.modifiers | variant);
        xcb_flush(c);
    }
    // The state returns to inactive without a signal; the caller's setState emits the final one.
    entry.keycode = 0;
    entry.modifiers = 0;
    entry.numLockMask = 0;
    entry.state = ShortcutState::inactive;
}

void X11ShortcutRegistry::setState(const QString &name, ShortcutState state)
{
    // This emits even when the state is unchanged, so every regrab ends in exactly one
    // stateChanged.
    m_entries[name].state = state;
    Q_EMIT stateChanged(name);
}

bool X11ShortcutRegistry::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    switch (event->response_type & ~0x80) {
    case XCB_KEY_PRESS: {
        const auto *key = static_cast<const xcb_key_press_event_t *>(message);
        // Only presses reported on the root come from the grabs, and returning true keeps Qt from
        // also handling them. Presses for our own windows go on to Qt.
        if (key->event != x11::rootWindow())
            return false;
        onKeyPress(key->detail, key->state, key->time);
        return true;
    }
    case XCB_KEY_RELEASE: {
        const auto *key = static_cast<const xcb_key_release_event_t *>(message);
        if (key->event != x11::rootWindow())
            return false;
        // Any root release clears the held key and records keycode and time for the repeat check
        // in onKeyPress.
        m_heldKey = 0;
        m_lastRelease = {key->detail, key->time};
        return true;
    }
    case XCB_MAPPING_NOTIFY:
        // Let Qt update its own keymap too; re-grab once the event loop is back.
        QMetaObject::invokeMethod(this, &X11ShortcutRegistry::onMappingChanged, Qt::QueuedConnection);
        return false;
    default:
        return false;
    }
}

void X11ShortcutRegistry::onKeyPress(quint8 keycode, quint16 state, quint32 time)
{
    // A held key repeats. With detectable auto-repeat (Qt turns it on) the repeats are
    // presses without releases; without it each repeat is a release and a press with the
    // same timestamp. Either way only the first press counts.
    const bool repeat = m_heldKey == keycode
        || (m_lastRelease.first == keycode && m_lastRelease.second == time);
    m_heldKey = keycode;
    if (repeat)
        return;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        // Ctrl+Alt+K with CapsLock and NumLock on gives Lock|Control|Mod1|Mod2. Removing the lock
        // bits leaves Control|Mod1, which equals the grabbed modifiers.
        const quint16 modifiers = state & ~(lockMask | it->numLockMask) & relevantMask;
        if (it->state == ShortcutState::active && it->keycode == keycode && it->modifiers == modifiers) {
            // The search stops at the first matching active entry, so one press emits at most one
            // activated().
            Q_EMIT activated(it.key());
            return;
        }
    }
}

void X11ShortcutRegistry::onMappingChanged()
{
    // Names are copied first because regrab writes to m_entries through operator[].
    const QStringList names = m_entries.keys();
    for (const QString &name : names)
        regrab(name);
}

} // namespace ferrow
