#pragma once

#include "app/AccessibilityStatus.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace ferrow {

class ShortcutRegistry;

// The first-run guide's content: one page at a time (capture, shortcut, automatic
// paste, account), a dot per page and the buttons that move on or finish. It never goes
// back. 560 by 420. For screenshots it draws statically (no recorder). Main thread; what
// it is given outlives it.
class OnboardingView : public QWidget {
    Q_OBJECT
public:
    // What the guide shows of the application.
    struct Services {
        ShortcutRegistry &shortcuts;       // the shortcut page records into it
        AccessibilityStatus accessibility; // the automatic-paste page follows it
        bool isSnapshot = false;           // screenshots: the shortcut shown as text
    };

    OnboardingView(Services services, std::function<void()> onFinish, int step = 0, int lastStep = 3,
                   QWidget *parent = nullptr);

    // Runs after onFinish when the last page's "Open Settings" is pressed.
    void setOpenSettings(std::function<void()> openSettings) { m_openSettings = std::move(openSettings); }

    int step() const { return m_step; }
    int lastStep() const { return m_lastStep; }
    // The button Return presses on the current page.
    QPushButton *defaultButton() const;

    void next();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *page(int step);
    QWidget *hotkey();
    QWidget *accessibility();
    QWidget *footer();
    void showStep();

    Services m_services;
    std::function<void()> m_onFinish;
    std::function<void()> m_openSettings;
    int m_step;
    int m_lastStep;
    QWidget *m_content = nullptr;
    QWidget *m_page = nullptr;
    QWidget *m_dots = nullptr;
    QPushButton *m_skip = nullptr;
    QPushButton *m_next = nullptr;
    QPushButton *m_openSettingsButton = nullptr;
    QPushButton *m_start = nullptr;
};

} // namespace ferrow
