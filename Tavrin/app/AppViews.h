#pragma once

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace ferrow {

class AppEnvironment;

// The windows and views the application shows, made by the executable so that the app
// layer holds models and controllers only and never includes the panel or settings
// widgets. The launch calls these on the main thread; each may be called more than
// once over a run (a closed window is made again on the next request).
class AppViews {
public:
    virtual ~AppViews() = default;

    // The history panel's content, placed inside the panel window, which owns it.
    // It reads and drives the panel model through `environment` only.
    virtual QWidget *createPanelView(AppEnvironment &environment) = 0;

    // The Settings window ("Preferences..." in the tray menu), a top-level window the
    // caller keeps and shows; it is made once and raised on later requests.
    virtual std::unique_ptr<QWidget> createSettingsWindow(AppEnvironment &environment) = 0;

    // The first-run window, shown at a launch that has not completed the first run.
    // `onFinish` runs once, when the user completes it. Null: this build has none, and
    // the first run stays unfinished.
    virtual std::unique_ptr<QWidget> createOnboardingWindow(AppEnvironment &environment,
                                                            std::function<void()> onFinish) = 0;

    // The screenshot mode ("-ferrowSnapshot DIR"): renders its sample views into
    // `folder` without touching the user's history and returns the process's exit status.
    // An empty `folder`: the argument came without one, a usage error.
    virtual int runScreenshots(const QString &folder) = 0;
};

} // namespace ferrow
