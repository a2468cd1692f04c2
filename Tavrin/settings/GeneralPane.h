#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace ferrow {

class AppEnvironment;
class FormSection;

// The General tab: the global shortcut, login and paste switches, updates, version and
// links, the crash-report switch and whether automatic paste can work. It owns no data:
// every control writes through to the settings, the update controller or the shortcut
// registry at once and follows their changes. Main thread; the environment outlives it.
class GeneralPane : public QWidget {
    Q_OBJECT
public:
    explicit GeneralPane(AppEnvironment &environment, QWidget *parent = nullptr);
    // buildChecksForUpdates: whether this build names a release feed; without one the
    // automatic-check switch shows off and cannot be changed.
    GeneralPane(AppEnvironment &environment, bool buildChecksForUpdates, QWidget *parent = nullptr);

    // "<short> (<build>)", each "?" when unknown.
    static QString versionString(const std::optional<QString> &shortVersion, const std::optional<QString> &build);
    static QString versionString();
    // Shows the licence notices built into the application.
    static void openNotices();

protected:
    void showEvent(QShowEvent *event) override;

private:
    FormSection *shortcutSection();
    FormSection *switchesSection();
    FormSection *updatesSection();
    FormSection *aboutSection();
    FormSection *diagnosticsSection();
    FormSection *accessibilitySection();
    void showShortcutState();
    void showAccessibility();

    AppEnvironment &m_environment;
    const bool m_buildChecksForUpdates;
    FormSection *m_shortcutSection = nullptr;
    QWidget *m_granted = nullptr;
    QWidget *m_notGranted = nullptr;
};

} // namespace ferrow
