#include "MenuBarView.h"

#include "support/Log.h"

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

// The icons live in the application library; a static library's resources must be
// registered by name before first use.
static void registerResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace ferrow {

QIcon MenuBarView::icon()
{
    static const bool registered = (registerResources(), true);
    Q_UNUSED(registered);
    return QIcon(QStringLiteral(":/ferrow/tray.svg"));
}

MenuBarView::MenuBarView(StateProvider state, ActionHandler handler, QObject *parent)
    : QObject(parent), m_state(std::move(state)), m_handler(std::move(handler)), m_menu(std::make_unique<QMenu>())
{
    connect(m_menu.get(), &QMenu::aboutToShow, this, &MenuBarView::rebuild);
    rebuild();
}

MenuBarView::~MenuBarView() = default;

QString MenuBarView::escaped(const QString &title)
{
    QString out = title;
    return out.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void MenuBarView::rebuild()
{
    m_menu->clear();
    for (const MenuBarItem &item : MenuBarModel::items(m_state())) {
        if (item.kind == MenuBarItem::Kind::Separator) {
            m_menu->addSeparator();
            continue;
        }
        QString text = escaped(item.title);
        if (!item.shortcutHint.isEmpty())
            text += QLatin1Char('\t') + item.shortcutHint; // a hint only: binding it would steal the key
        QAction *action = m_menu->addAction(text);
        action->setEnabled(item.kind == MenuBarItem::Kind::Command && item.enabled);
        if (item.kind == MenuBarItem::Kind::Command) {
            const MenuBarAction what = item.action;
            connect(action, &QAction::triggered, this, [this, what] { m_handler(what); });
        }
    }
}

void MenuBarView::show()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        qCInfo(log::lifecycle) << "No system tray on this desktop; the global shortcut still opens the history";
        return;
    }
    if (!m_icon) {
        m_icon = new QSystemTrayIcon(icon(), this);
        m_icon->setToolTip(m_state().productName);
        m_icon->setContextMenu(m_menu.get());
    }
    m_icon->show();
}

} // namespace ferrow
