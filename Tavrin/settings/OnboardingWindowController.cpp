#include "settings/OnboardingWindowController.h"

#include "settings/OnboardingView.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace ferrow {

OnboardingWindowController::OnboardingWindowController(std::function<void()> openSettings, QObject *parent)
    : QObject(parent), m_openSettings(std::move(openSettings))
{
}

OnboardingWindowController::~OnboardingWindowController()
{
    delete m_window;
}

void OnboardingWindowController::show(AppEnvironment &environment, std::function<void()> onFinish)
{
    if (!m_window) {
        // The finishing action holds the controller weakly and the caller's action
        // strongly: the action runs even when the controller is gone.
        auto finish = [controller = QPointer(this), onFinish = std::move(onFinish)] {
            if (controller && controller->m_window) {
                QWidget *window = controller->m_window;
                controller->m_window = nullptr;
                window->close();
                window->deleteLater(); // the button that finished is still on the stack
            }
            onFinish();
        };
        auto *window = new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                Qt::WindowCloseButtonHint);
        auto *view = new OnboardingView(environment, std::move(finish), 0, 3, window);
        view->setOpenSettings(m_openSettings);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        window->setFixedSize(view->size());
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            window->move(screen->availableGeometry().center() - window->rect().center());
        m_window = window;
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

} // namespace ferrow
