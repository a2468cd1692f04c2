#include "HistoryPanelController.h"

#include "AppEnvironment.h"
#include "AppViews.h"
#include "HistoryPanel.h"
#include "PanelPlacement.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QWindow>

namespace ferrow {

HistoryPanelController::HistoryPanelController(AppEnvironment &environment, WindowFocus &focus, AppViews &views,
                                               QObject *parent)
    : QObject(parent), m_environment(environment), m_focus(focus), m_views(views)
{
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &HistoryPanelController::keyboardMovedTo);
}

HistoryPanelController::~HistoryPanelController()
{
    removeKeyMonitor();
}

void HistoryPanelController::show()
{
    m_previousWindow = m_focus.frontWindow();
    if (!m_panel)
        makePanel();
    // Before the reset below makes the list current: keys of the last showing stay there.
    m_environment.dropWaitingActions();
    m_environment.setSearchText(QString());
    m_environment.setFilter(PanelFilter::all());
    // After the text and the filter are reset, so neither kept from the last showing is
    // searched (a Pinned or pinboard filter would ask for its list, only to drop it).
    m_environment.resumeSearch();
    m_environment.setPreviewing(false);
    m_environment.setSelectedIndex(0);
    m_environment.raisePanelGeneration();
    positionOnActiveScreen();
    installKeyMonitor();
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
    m_focus.bringForward(m_panel->windowHandle());
}

void HistoryPanelController::hide(bool restoringFocus)
{
    removeKeyMonitor();
    m_environment.dropWaitingActions();
    // Unseen, a search would only run again on every copy and hold its results.
    m_environment.suspendSearch();
    m_environment.setPreviewing(false);
    m_panelHadKeyboard = false;
    if (m_panel)
        m_panel->hide();
    if (restoringFocus && m_previousWindow && !m_previousWindow->isOwn)
        m_focus.activate(*m_previousWindow);
    m_previousWindow.reset();
}

// The key monitor sees every key press of the application before the focused widget
// does; eventFilter() keeps to the panel's own keys.
void HistoryPanelController::installKeyMonitor()
{
    if (m_keyMonitor)
        return;
    qApp->installEventFilter(this);
    m_keyMonitor = true;
}

void HistoryPanelController::removeKeyMonitor()
{
    if (!m_keyMonitor)
        return;
    qApp->removeEventFilter(this);
    m_keyMonitor = false;
}

void HistoryPanelController::makePanel()
{
    m_panel = std::make_unique<HistoryPanel>(m_views.createPanelView(m_environment),
                                             m_focus.hasCompositor() ? HistoryPanel::Backdrop::translucent
                                                                     : HistoryPanel::Backdrop::opaque);
}

void HistoryPanelController::positionOnActiveScreen()
{
    if (QScreen *screen = PanelPlacement::screenFor(QCursor::pos()))
        m_panel->setGeometry(PanelPlacement::frameOn(screen->availableGeometry()));
}

void HistoryPanelController::keyboardMovedTo(QWindow *window)
{
    if (!m_panel || !m_panel->isVisible())
        return;
    QWindow *panelWindow = m_panel->windowHandle();
    if (window && window == panelWindow) {
        m_panelHadKeyboard = true;
        return;
    }
    // Only a panel that held the keyboard can lose it; the moments before it first gets
    // it (the window manager still mapping it) are no reason to hide.
    if (!m_panelHadKeyboard)
        return;
    if (window && (window->transientParent() == panelWindow || window->type() == Qt::Popup))
        return;
    hide(false);
}

bool HistoryPanelController::eventFilter(QObject *watched, QEvent *event)
{
    // The monitor is installed only while shown through show(): a panel hidden some other
    // way (the window manager closed it) is hidden here as well.
    if (event->type() == QEvent::Hide && m_panel && watched == m_panel.get()) {
        hide(false);
        return false;
    }
    if (event->type() != QEvent::KeyPress || !m_panel || !m_panel->isVisible())
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != m_panel.get())
        return false; // keys of other windows, popups included, are never touched
    const auto *key = static_cast<QKeyEvent *>(event);
    return handle(PanelKeyPress{key->key(), key->modifiers(), key->nativeScanCode()});
}

bool HistoryPanelController::handle(const PanelKeyPress &press)
{
    const auto action = PanelKeyMap::actionFor(press, m_environment.isSearching());
    if (!action)
        return false;
    if (action->command == PanelCommand::Dismiss) {
        // Escape also takes back keys still waiting for the search's answer.
        m_environment.dropWaitingActions();
        perform(*action);
        return true;
    }
    // Every other command acts on the list and the selection: it waits, in order, until
    // the list answers the text now typed, so a key pressed right after typing acts on
    // what the user typed for.
    m_environment.whenListCurrent([self = QPointer(this), action = *action] {
        if (self)
            self->perform(action);
    });
    return true;
}

void HistoryPanelController::perform(const PanelKeyAction &action)
{
    AppEnvironment &env = m_environment;
    switch (action.command) {
    case PanelCommand::Paste:
        env.pasteSelected(action.plainTextOnly);
        break;
    case PanelCommand::QuickPaste:
        if (action.digit <= env.visibleItems().size()) {
            env.setSelectedIndex(action.digit - 1);
            env.pasteSelected(action.plainTextOnly);
        }
        break;
    case PanelCommand::Dismiss:
        if (env.isPreviewing())
            env.setPreviewing(false);
        else
            hide(true);
        break;
    case PanelCommand::CycleForward:
        env.cycleFilter(true);
        break;
    case PanelCommand::CycleBackward:
        env.cycleFilter(false);
        break;
    case PanelCommand::MoveUp:
        env.moveSelection(0, -1);
        break;
    case PanelCommand::MoveDown:
        env.moveSelection(0, 1);
        break;
    case PanelCommand::MoveLeft:
        env.moveSelection(-1, 0);
        break;
    case PanelCommand::MoveRight:
        env.moveSelection(1, 0);
        break;
    case PanelCommand::TogglePreview:
        env.togglePreview();
        break;
    case PanelCommand::CopyAndHide:
        env.copySelectedWithoutPasting();
        hide(true);
        break;
    case PanelCommand::TogglePin:
        env.toggleSelectedPin();
        break;
    case PanelCommand::DeleteSelected:
        env.deleteSelected();
        break;
    }
}

} // namespace ferrow
