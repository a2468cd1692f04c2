/*
 * Renders MenuBarModel's items into a QMenu and attaches it to a lazily created tray icon. The
 * menu is rebuilt on every aboutToShow, and each rebuild also refreshes the list of keys that act
 * while the menu is open; an event filter on the menu matches those keys. Triggered actions and
 * matched keys both end in the same handler with a MenuBarAction.
 */
#include "MenuBarView.h"

#include "support/Log.h"

#include <QCursor>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>

// The icons live in the application library; a static library's resources must be
// registered by name before first use.
static void registerResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace ferrow {

QIcon MenuBarView::icon()
{
    // A function-local static runs the registration exactly once, on the first call, however often
    // the icon is asked for.
    static const bool registered = (registerResources(), true);
    Q_UNUSED(registered);
    return QIcon(QStringLiteral(":/ferrow/tray.svg"));
}

MenuBarView::MenuBarView(StateProvider state, ActionHandler handler, QObject *parent)
    : QObject(parent), m_state(std::move(state)), m_handler(std::move(handler)), m_menu(std::make_unique<QMenu>())
{
    connect(m_menu.get(), &QMenu::aboutToShow, this, &MenuBarView::rebuild);
    // An open popup menu takes every key, so its key equivalents are matched here; bound as
    // application shortcuts they would also fire while the menu is closed.
    m_menu->installEventFilter(this);
    // Built once up front so the menu has items even before its first aboutToShow.
    rebuild();
}

MenuBarView::~MenuBarView() = default;

QString MenuBarView::escaped(const QString &title)
{
    QString out = title;
    // For example "R&D" becomes "R&&D", which the menu shows as "R&D" with no mnemonic.
    return out.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void MenuBarView::rebuild()
{
    m_menu->clear();
    // Cleared with the menu so no key stays bound to an item from an older build.
    m_keyedActions.clear();
    for (const MenuBarItem &item : MenuBarModel::items(m_state())) {
        if (item.kind == MenuBarItem::Kind::Separator) {
            m_menu->addSeparator();
            continue;
        }
        QString text = escaped(item.title);
        if (!item.shortcutHint.isEmpty())
            text += QLatin1Char('\t') + item.shortcutHint;
        // A disabled command's key is not recorded, so pressing it while the menu is open does
        // nothing.
        if (item.actsWhileOpen && item.enabled)
            m_keyedActions.append({QKeySequence(item.shortcutHint, QKeySequence::PortableText), item.action});
        QAction *action = m_menu->addAction(text);
        // Labels become disabled actions, so they show as text that cannot be chosen.
        action->setEnabled(item.kind == MenuBarItem::Kind::Command && item.enabled);
        if (item.kind == MenuBarItem::Kind::Command) {
            // The action value is copied into the lambda, since `item` belongs to a temporary
            // list.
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
    // The icon is created on the first successful call only; later calls just show it again.
    if (!m_icon) {
        m_icon = new QSystemTrayIcon(icon(), this);
        m_icon->setToolTip(m_state().productName);
        m_icon->setContextMenu(m_menu.get());
        connect(m_icon, &QSystemTrayIcon::activated, this, &MenuBarView::activate);
    }
    m_icon->show();
}

void MenuBarView::activate(QSystemTrayIcon::ActivationReason reason)
{
    // Ignores double and middle clicks, and a click while the menu is already open so it is not
    // popped up twice.
    if (reason != QSystemTrayIcon::Trigger || m_menu->isVisible())
        return;
    const QRect iconArea = m_icon ? m_icon->geometry() : QRect();
    m_menu->popup(iconArea.isValid() ? iconArea.bottomLeft() : QCursor::pos());
}

bool MenuBarView::eventFilter(QObject *watched, QEvent *event)
{
    // Everything but key presses on the open menu goes to the default handling.
    if (watched != m_menu.get() || event->type() != QEvent::KeyPress || !m_menu->isVisible())
        return QObject::eventFilter(watched, event);
    const QKeySequence pressed(static_cast<QKeyEvent *>(event)->keyCombination());
    for (const KeyedAction &keyed : std::as_const(m_keyedActions)) {
        if (keyed.key.matches(pressed) == QKeySequence::ExactMatch) {
            const MenuBarAction action = keyed.action;
            m_menu->close(); // before the action: Quit and Preferences must not leave it up
            m_handler(action);
            // Consuming the press keeps the menu from also treating it as navigation.
            return true;
        }
    }
    // Unmatched keys fall through to the menu's own handling (arrows, Return, mnemonics).
    return false;
}

} // namespace ferrow
