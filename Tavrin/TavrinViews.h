#pragma once

#include "app/AppViews.h"

namespace ferrow {

// The views of this build: what the launch shows for the panel, Settings, onboarding
// and the screenshot mode.
class TavrinViews : public AppViews {
public:
    QWidget *createPanelView(AppEnvironment &environment) override;
    std::unique_ptr<QWidget> createSettingsWindow(AppEnvironment &environment) override;
    std::unique_ptr<QWidget> createOnboardingWindow(AppEnvironment &environment,
                                                    std::function<void()> onFinish) override;
    int runScreenshots(const QString &folder) override;

    // What the onboarding's "Open Settings" does: the launch opens its Settings window.
    void setOpenSettings(std::function<void()> openSettings) { m_openSettings = std::move(openSettings); }

private:
    std::function<void()> m_openSettings;
};

} // namespace ferrow
