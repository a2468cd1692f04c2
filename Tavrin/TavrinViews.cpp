#include "TavrinViews.h"

#include "panel/HistoryPanelView.h"
#include "placeholders/PlaceholderSettingsWindow.h"

#include "store/Brand.h"
#include "support/Log.h"

#include <cstdio>

namespace ferrow {

QWidget *TavrinViews::createPanelView(AppEnvironment &environment)
{
    return new HistoryPanelView(environment);
}

std::unique_ptr<QWidget> TavrinViews::createSettingsWindow(AppEnvironment &)
{
    return std::make_unique<PlaceholderSettingsWindow>();
}

std::unique_ptr<QWidget> TavrinViews::createOnboardingWindow(AppEnvironment &, std::function<void()>)
{
    qCInfo(log::lifecycle) << "Onboarding is not part of this build";
    return nullptr;
}

int TavrinViews::runScreenshots(const QString &)
{
    std::fprintf(stderr, "%s: the screenshot mode is not part of this build.\n", qPrintable(Brand::name()));
    return 1;
}

} // namespace ferrow
