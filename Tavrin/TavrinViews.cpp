/*
 * Makes what the launch asks the AppViews interface for: the history panel view, the Settings
 * window with its account pane, the onboarding window and the screenshot run. Each factory reads
 * what it needs from the environment when it is called. The two windows come back owned by the
 * caller, the panel view as a plain pointer.
 */
#include "TavrinViews.h"

#include "panel/HistoryPanelView.h"
#include "panel/PanelRender.h"

#include "screenshots/PanelSnapshot.h"

#include "settings/AccountPane.h"
#include "settings/OnboardingWindowController.h"
#include "settings/PreferencesWindow.h"

#include "app/AppEnvironment.h"
#include "platform/DesktopEntryIndex.h"
#include "support/Log.h"

#include <QPointer>

namespace ferrow {

QWidget *TavrinViews::createPanelView(AppEnvironment &environment)
{
    return new HistoryPanelView(environment);
}

std::unique_ptr<QWidget> TavrinViews::createSettingsWindow(AppEnvironment &environment)
{
    // The recovery key's "Copy" must never become a clip, here or in another history.
    auto copySecret = [environment = QPointer(&environment)](const QString &secret) {
        // The QPointer turns a copy requested after the environment is gone into nothing instead
        // of a call on a destroyed object.
        if (environment)
            environment->copyConcealed(secret);
    };
    // The platform's shortcuts and sourceApps pointers are dereferenced here, so both must be set
    // before Settings is opened.
    PreferencesWindow::Services services{
        .settings = environment.settings(),
        .updates = environment.updates(),
        .shortcuts = *environment.platform().shortcuts,
        .accessibility = environment.accessibilityStatus(),
        .history = environment.historyStorage(),
        .sourceApps = *environment.platform().sourceApps,
    };
    // The desktop entry index is loaded anew each time a Settings window is made.
    return std::make_unique<PreferencesWindow>(std::move(services),
                                               new AccountPane(environment.account(), copySecret),
                                               DesktopEntryIndex::load().entries());
}

std::unique_ptr<QWidget> TavrinViews::createOnboardingWindow(AppEnvironment &environment,
                                                             std::function<void()> onFinish)
{
    OnboardingView::Services services{
        .shortcuts = *environment.platform().shortcuts,
        .accessibility = environment.accessibilityStatus(),
        .isSnapshot = environment.isSnapshot(),
    };
    // The "Open Settings" callback reads m_openSettings when pressed, so setOpenSettings may be
    // called after the window exists; it captures this, so this object must outlive the window.
    return OnboardingWindowController::makeWindow(std::move(services), std::move(onFinish), [this] {
        if (m_openSettings)
            m_openSettings();
    });
}

int TavrinViews::runScreenshots(const QString &folder)
{
    // The screenshot run's own status is returned and becomes the process's exit status.
    return PanelSnapshot::run(folder, &PanelRender::render);
}

} // namespace ferrow
