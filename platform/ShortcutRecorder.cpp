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
    connect(&m_registry, &ShortcutRegistry::shortcutChanged, this, [this](const QString &changed) {
        if (changed == m_name)
            showCurrent();
    });
    // One chord is a shortcut: take it as soon as it is typed instead of waiting for
    // QKeySequenceEdit's multi-chord timeout.
    connect(this, &QKeySequenceEdit::keySequenceChanged, this, [this](const QKeySequence &sequence) {
        if (sequence.isEmpty())
            return;
        const QKeyCombination combination = sequence[0];
        if (isAcceptable(combination))
            m_registry.setShortcut(m_name, combination);
        showCurrent();
        clearFocus();
    });
}

bool ShortcutRecorder::isAcceptable(QKeyCombination combination)
{
    const Qt::KeyboardModifiers chordModifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    const Qt::Key key = combination.key();
    const bool modifierOnly = key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta
        || key == Qt::Key_Shift || key == Qt::Key_AltGr || key == Qt::Key_Super_L
        || key == Qt::Key_Super_R;
    return key != Qt::Key_unknown && key != 0 && !modifierOnly
        && (combination.keyboardModifiers() & chordModifiers);
}

void ShortcutRecorder::keyPressEvent(QKeyEvent *event)
{
    if (event->modifiers() == Qt::NoModifier) {
        if (event->key() == Qt::Key_Escape) {
            showCurrent();
            clearFocus();
            return;
        }
        if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
            m_registry.setShortcut(m_name, std::nullopt);
            clearFocus();
            return;
        }
    }
    QKeySequenceEdit::keyPressEvent(event);
}

void ShortcutRecorder::focusOutEvent(QFocusEvent *event)
{
    showCurrent();
    QKeySequenceEdit::focusOutEvent(event);
}

void ShortcutRecorder::showCurrent()
{
    const QSignalBlocker blocker(this);
    const auto current = m_registry.shortcut(m_name);
    setKeySequence(current ? QKeySequence(*current) : QKeySequence());
}

} // namespace ferrow
