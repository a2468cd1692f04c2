/*
 * Stands in for the launch's views. Each factory hands back an empty QWidget and keeps no pointer
 * to it. The onboarding factory keeps its finish callback for the test to call. runScreenshots
 * returns whatever screenshotStatus holds.
 */
#pragma once

#include "app/AppViews.h"

#include <QStringList>
#include <QWidget>

namespace ferrow {

// Views that are bare widgets, counting what the launch asked for; the test finishes
// onboarding through `finishOnboarding`.
class FakeAppViews : public AppViews {
public:
    QWidget *createPanelView(AppEnvironment &) override
    {
        ++panelViews;
        // Returned raw, unlike the two windows, and with no parent, so whoever receives it must
        // own it.
        return new QWidget;
    }
    std::unique_ptr<QWidget> createSettingsWindow(AppEnvironment &) override
    {
        ++settingsWindows;
        return std::make_unique<QWidget>();
    }
    std::unique_ptr<QWidget> createOnboardingWindow(AppEnvironment &, std::function<void()> onFinish) override
    {
        ++onboardingWindows;
        finishOnboarding = std::move(onFinish);
        return std::make_unique<QWidget>();
    }
    int runScreenshots(const QString &folder) override
    {
        screenshotFolders << folder;
        return screenshotStatus;
    }

    int panelViews = 0;
    int settingsWindows = 0;
    int onboardingWindows = 0;
    std::function<void()> finishOnboarding;
    QStringList screenshotFolders;
    int screenshotStatus = 0;
};

} // namespace ferrow
