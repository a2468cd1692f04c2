#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace ferrow {

class AppEnvironment;

// The first-run guide's content: one page at a time (capture, shortcut, automatic
// paste, account), a dot per page and the buttons that move on or finish. It never goes
// back. 560 by 420. With a screenshot environment it draws statically (no recorder).
// Main thread; the environment outlives it.
class OnboardingView : public QWidget {
    Q_OBJECT
public:
    OnboardingView(AppEnvironment &environment, std::function<void()> onFinish, int step = 0, int lastStep = 3,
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

    AppEnvironment &m_environment;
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
