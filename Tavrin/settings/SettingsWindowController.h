#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace ferrow {

// Opens the one Settings window: built on first use, then brought to the front. Closing
// only hides it, so the panes keep their state for the rest of the run. Main thread.
class SettingsWindowController : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<std::unique_ptr<QWidget>()>;

    explicit SettingsWindowController(Factory makeWindow, QObject *parent = nullptr);
    ~SettingsWindowController() override;

    void show();
    QWidget *window() const { return m_window.get(); }

private:
    Factory m_makeWindow;
    std::unique_ptr<QWidget> m_window;
};

} // namespace ferrow
