#include "TavrinViews.h"

#include "panel/HistoryPanelView.h"
#include "panel/PanelRender.h"

#include "settings/AccountPane.h"
#include "settings/ConcealedClipboard.h"
#include "settings/OnboardingWindowController.h"
#include "screenshots/PanelSnapshot.h"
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
    auto copySecret = [monitor = QPointer(&environment.monitor())](const QString &secret) {
        if (monitor)
            ConcealedClipboard::copy(*monitor, secret);
    };
    return std::make_unique<PreferencesWindow>(environment, new AccountPane(environment.account(), copySecret),
                                               DesktopEntryIndex::load());
}

std::unique_ptr<QWidget> TavrinViews::createOnboardingWindow(AppEnvironment &environment,
                                                             std::function<void()> onFinish)
{
    return OnboardingWindowController::makeWindow(environment, std::move(onFinish), [this] {
        if (m_openSettings)
            m_openSettings();
    });
}

int TavrinViews::runScreenshots(const QString &folder)
{
    return PanelSnapshot::run(folder, &PanelRender::render);
}

} // namespace ferrow
