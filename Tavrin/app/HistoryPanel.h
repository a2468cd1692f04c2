#pragma once

#include <QWidget>

#include <functional>

namespace ferrow {

// The floating history window: frameless, above other windows, outside the task bar,
// able to take the keyboard. It hosts the panel's content view and tells its owner when
// it loses the keyboard to another window. Main thread.
class HistoryPanel : public QWidget {
    Q_OBJECT

public:
    // What shows outside the rounded panel: with a compositor, the desktop behind it (the
    // corners are drawn soft); without one, nothing, the corners are cut by a mask.
    enum class Backdrop { opaque, translucent };

    explicit HistoryPanel(QWidget *content, Backdrop backdrop = Backdrop::opaque);

    QWidget *content() const { return m_content; }

    // Whether this application's window that holds the keyboard is the panel.
    static bool isKeyWindow();

protected:
    // The panel has no title bar: it moves by dragging its background.
    void mousePressEvent(QMouseEvent *event) override;

private:
    QWidget *m_content;
};

} // namespace ferrow
