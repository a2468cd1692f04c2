#include "TavrinViews.h"

#include "placeholders/PlaceholderPanelView.h"

#include "settings/OnboardingWindowController.h"
#include "settings/PreferencesWindow.h"

#include "platform/DesktopEntryIndex.h"
#include "store/Brand.h"
#include "support/Log.h"

#include <cstdio>

namespace ferrow {

QWidget *TavrinViews::createPanelView(AppEnvironment &environment)
{
    return new PlaceholderPanelView(environment);
}

// The Account tab needs the account controller; until the application holds one, the
// tab says that this build cannot sign in.
std::unique_ptr<QWidget> TavrinViews::createSettingsWindow(AppEnvironment &environment)
{
    return std::make_unique<PreferencesWindow>(environment, nullptr, DesktopEntryIndex::load());
}

std::unique_ptr<QWidget> TavrinViews::createOnboardingWindow(AppEnvironment &environment,
                                                             std::function<void()> onFinish)
{
    return OnboardingWindowController::makeWindow(environment, std::move(onFinish), [this] {
        if (m_openSettings)
            m_openSettings();
    });
}

int TavrinViews::runScreenshots(const QString &)
{
    std::fprintf(stderr, "%s: the screenshot mode is not part of this build.\n", qPrintable(Brand::name()));
    return 1;
}

} // namespace ferrow
