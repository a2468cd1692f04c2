#pragma once

#include "MenuBarModel.h"

#include <QObject>

#include <functional>
#include <memory>

class QIcon;
class QMenu;
class QSystemTrayIcon;

namespace ferrow {

// The tray icon and its menu. The menu is rebuilt from MenuBarModel every time it opens,
// so its labels always follow the capture state and the registered shortcut. Main thread.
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

    // The tray's clipboard icon.
    static QIcon icon();

    // "&" marks a mnemonic in menus; names must show as written.
    static QString escaped(const QString &title);

private:
    StateProvider m_state;
    ActionHandler m_handler;
    std::unique_ptr<QMenu> m_menu;
    QSystemTrayIcon *m_icon = nullptr;
};

} // namespace ferrow
