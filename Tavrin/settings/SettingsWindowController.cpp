/*
 * Creates the Settings window through the factory on the first show and reuses it afterwards.
 * Every show brings it forward, raises it and activates it.
 */
#include "settings/SettingsWindowController.h"

#include <QGuiApplication>
#include <QScreen>

namespace ferrow {

SettingsWindowController::SettingsWindowController(Factory makeWindow, QObject *parent)
    : QObject(parent), m_makeWindow(std::move(makeWindow))
{
}

SettingsWindowController::~SettingsWindowController() = default;

void SettingsWindowController::show()
{
    if (!m_window) {
        m_window = m_makeWindow();
        // If the factory returns null, there is nothing to show, and the next show calls the
        // factory again.
        if (!m_window)
            return;
        // Sizing and centring happen only on creation, so a window that was moved keeps its place
        // on later calls.
        m_window->adjustSize();
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            m_window->move(screen->availableGeometry().center() - m_window->rect().center());
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

} // namespace ferrow
