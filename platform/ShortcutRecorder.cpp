/*
 * A key-sequence field bound to one registry name. It shows that name's current shortcut and
 * redraws when the registry reports a change to it. A single typed chord is turned straight into a
 * registry update, after the isModifierKey and isAcceptable checks.
 */
#include "platform/ShortcutRecorder.h"

#include "platform/ShortcutRegistry.h"

#include <QKeyEvent>

namespace ferrow {

ShortcutRecorder::ShortcutRecorder(ShortcutRegistry &registry, QString name, QWidget *parent)
    : QKeySequenceEdit(parent)
    , m_registry(registry)
    , m_name(std::move(name))
{
    showCurrent();
    // Changes to other names are ignored, so only this field's own name redraws it.
    connect(&m_registry, &ShortcutRegistry::shortcutChanged, this, [this](const QString &changed) {
        if (changed == m_name)
            showCurrent();
    });
}

bool ShortcutRecorder::isModifierKey(Qt::Key key)
{
    return key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta
        || key == Qt::Key_Shift || key == Qt::Key_AltGr || key == Qt::Key_Super_L
        || key == Qt::Key_Super_R || key == Qt::Key_CapsLock || key == Qt::Key_NumLock;
}

bool ShortcutRecorder::isAcceptable(QKeyCombination combination)
{
    const Qt::KeyboardModifiers chordModifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    const Qt::Key key = combination.key();
    // Only the exact Ctrl+V chord is refused here. Anything else needs a non-modifier key plus
    // Ctrl, Alt or Meta, so Shift+F5 fails while Ctrl+Shift+F5 passes.
    if (combination == QKeyCombination(Qt::ControlModifier, Qt::Key_V))
        return false;
    return key != Qt::Key_unknown && key != 0 && !isModifierKey(key)
        && (combination.keyboardModifiers() & chordModifiers);
}

// One chord is a shortcut, taken as soon as it is typed; QKeySequenceEdit's own
// recording would wait a second for further chords.
void ShortcutRecorder::keyPressEvent(QKeyEvent *event)
{
    // The base class never sees the press, so its own multi-chord recording never starts.
    event->accept();
    const auto key = Qt::Key(event->key());
    // The keypad flag is dropped so it neither defeats the bare Escape and Backspace checks nor
    // ends up in the stored combination.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier && key == Qt::Key_Escape) {
        showCurrent();
        clearFocus();
        return;
    }
    if (modifiers == Qt::NoModifier && (key == Qt::Key_Backspace || key == Qt::Key_Delete)) {
        m_registry.setShortcut(m_name, std::nullopt);
        clearFocus();
        return;
    }
    const QKeyCombination combination(modifiers, key);
    if (isModifierKey(key))
        return; // the chord is still being held down
    if (isAcceptable(combination)) {
        m_registry.setShortcut(m_name, combination);
        clearFocus();
    }
    // This also runs after a refused chord, putting the stored shortcut back on display.
    showCurrent();
}

void ShortcutRecorder::focusOutEvent(QFocusEvent *event)
{
    showCurrent();
    QKeySequenceEdit::focusOutEvent(event);
}

void ShortcutRecorder::showCurrent()
{
    // Without this, setting the sequence from code would emit the edit's change signals.
    const QSignalBlocker blocker(this);
    const auto current = m_registry.shortcut(m_name);
    setKeySequence(current ? QKeySequence(*current) : QKeySequence());
}

} // namespace ferrow
