#include "settings/OnboardingWindowController.h"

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

std::unique_ptr<QWidget> OnboardingWindowController::makeWindow(OnboardingView::Services services,
                                                                std::function<void()> onFinish,
                                                                std::function<void()> openSettings)
{
    // Only the close button: the guide is left through its own buttons or closed.
    auto window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                         Qt::WindowCloseButtonHint);
    // The window is always closed before the first run is recorded.
    auto finish = [window = QPointer(window.get()), onFinish = std::move(onFinish)] {
        if (window)
            window->close();
        onFinish();
    };
    auto *view = new OnboardingView(std::move(services), std::move(finish), 0, 3, window.get());
    view->setOpenSettings(std::move(openSettings));
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    window->setFixedSize(view->size());
    return window;
}

void OnboardingWindowController::show(OnboardingView::Services services, std::function<void()> onFinish)
{
    if (!m_window) {
        // The finishing action holds the controller weakly and the caller's action
        // strongly: the action runs even when the controller is gone.
        auto finish = [controller = QPointer(this), onFinish = std::move(onFinish)] {
            if (controller && controller->m_window) {
                controller->m_window->deleteLater(); // the button that finished is still on the stack
                controller->m_window = nullptr;
            }
            onFinish();
        };
        m_window = makeWindow(std::move(services), std::move(finish), m_openSettings).release();
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

} // namespace ferrow
