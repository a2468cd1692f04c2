#pragma once

#include "settings/OnboardingView.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace ferrow {

// Owns the first-run guide's window. show() builds it once; finishing the guide ("Skip",
// "Open Settings", the start button) closes and releases the window, then runs the
// caller's action (which records the first run). Closing the window with its close
// button only hides it: the first run stays unfinished. Main thread.
class OnboardingWindowController : public QObject {
    Q_OBJECT
public:
    // openSettings opens the Settings window; "Open Settings" runs it after finishing.
    explicit OnboardingWindowController(std::function<void()> openSettings = {}, QObject *parent = nullptr);
    ~OnboardingWindowController() override;

    // The guide's window, 560 by 420, showing the first page. Finishing closes it, then
    // runs onFinish, then (for "Open Settings") openSettings. Whoever holds the window
    // places it (the application puts it behind where the panel opens) and releases it.
    static std::unique_ptr<QWidget> makeWindow(OnboardingView::Services services, std::function<void()> onFinish,
                                               std::function<void()> openSettings);

    // Shows the guide from its first page, or brings an existing window to the front on
    // the page where it was left (with the services and action it was built with).
    void show(OnboardingView::Services services, std::function<void()> onFinish);

    QWidget *window() const { return m_window; }

private:
    std::function<void()> m_openSettings;
    QPointer<QWidget> m_window;
};

} // namespace ferrow
