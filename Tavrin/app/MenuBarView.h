#pragma once

#include "MenuBarModel.h"

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

class QIcon;
class QMenu;

namespace ferrow {

// The tray icon and its menu. The menu is rebuilt from MenuBarModel every time it opens,
// so its labels always follow the capture state and the registered shortcut. Either click
// opens the menu, as a menu-bar item does; while it is open its Ctrl+, and Ctrl+Q act.
// Main thread.
class MenuBarView : public QObject {
    Q_OBJECT

public:
    using StateProvider = std::function<MenuBarState()>;
    using ActionHandler = std::function<void(MenuBarAction)>;

    MenuBarView(StateProvider state, ActionHandler handler, QObject *parent = nullptr);
    ~MenuBarView() override;

    // Shows the icon when the desktop has a tray; logs and stays hidden otherwise
    // (the global shortcut still opens the panel).
    void show();
    QMenu *menu() const { return m_menu.get(); }
    void rebuild();
    // The tray's click handler: a left click (Trigger) pops the menu up at the icon, or at the
    // pointer when the tray does not say where the icon is.
    void activate(QSystemTrayIcon::ActivationReason reason);

    // The tray's clipboard icon.
    static QIcon icon();

    // "&" marks a mnemonic in menus; names must show as written.
    static QString escaped(const QString &title);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct KeyedAction {
        QKeySequence key;
        MenuBarAction action;
    };

    StateProvider m_state;
    ActionHandler m_handler;
    std::unique_ptr<QMenu> m_menu;
    QSystemTrayIcon *m_icon = nullptr;
    QList<KeyedAction> m_keyedActions; // of the menu as last built
};

} // namespace ferrow
