#pragma once

#include "PanelKeyMap.h"

#include "platform/WindowFocus.h"

#include <QObject>

#include <memory>
#include <optional>

class QWindow;

namespace ferrow {

class AppEnvironment;
class AppViews;
class HistoryPanel;

// Owns the floating history panel: remembers the window that was in front, resets the
// panel model on every show, places the panel on the screen under the pointer, turns
// keys into panel commands while it is up, hides it again (handing the keyboard back on
// request) and hides it by itself when another window takes the keyboard. A hidden panel
// runs no search.
// Main thread; the environment, the focus service and the views factory outlive it.
class HistoryPanelController : public QObject {
    Q_OBJECT

public:
    HistoryPanelController(AppEnvironment &environment, WindowFocus &focus, AppViews &views,
                           QObject *parent = nullptr);
    ~HistoryPanelController() override;

    void show();
    void hide(bool restoringFocus);

    // Absent until the first show(), then kept for the life of the controller.
    HistoryPanel *panel() const { return m_panel.get(); }
    bool isKeyMonitorInstalled() const { return m_keyMonitor; }

    // One key press in the panel; true when the panel consumed it. Its command runs once
    // the list answers the text in the search field (at once when it already does).
    bool handle(const PanelKeyPress &press);

    // The keyboard moved to `window` (null: to another program). Leaving the panel for a
    // window of its own, such as a popup it opened, keeps it up; anything else hides it
    // without handing focus back.
    void keyboardMovedTo(QWindow *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void makePanel();
    void positionOnActiveScreen();
    void installKeyMonitor();
    void removeKeyMonitor();
    void perform(const PanelKeyAction &action);

    AppEnvironment &m_environment;
    WindowFocus &m_focus;
    AppViews &m_views;
    std::unique_ptr<HistoryPanel> m_panel;
    std::optional<WindowRef> m_previousWindow;
    bool m_keyMonitor = false;
    bool m_panelHadKeyboard = false;
};

} // namespace ferrow
