#pragma once

#include <QKeySequenceEdit>

namespace ferrow {

class ShortcutRegistry;

// Shows a named shortcut of the registry and records a new one: one chord with at least
// one of Ctrl, Alt or Meta (a bare key would take that key away from every
// application), and never Ctrl+V: grabbed globally it stops paste in every application
// and swallows the app's own synthetic paste. Escape cancels the recording, Backspace or
// Delete clears the shortcut.
// The registry is updated as soon as a chord is recorded.
class ShortcutRecorder final : public QKeySequenceEdit {
    Q_OBJECT
public:
    ShortcutRecorder(ShortcutRegistry &registry, QString name, QWidget *parent = nullptr);

    // Whether a combination may become a global shortcut.
    static bool isAcceptable(QKeyCombination combination);
    static bool isModifierKey(Qt::Key key);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showCurrent();

    ShortcutRegistry &m_registry;
    QString m_name;
};

} // namespace ferrow
