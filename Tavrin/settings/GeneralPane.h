#pragma once

#include "app/AccessibilityStatus.h"

#include <QString>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace ferrow {

class FormSection;
class SettingsStore;
class ShortcutRegistry;
class UpdateController;

// The General tab: the global shortcut, login and paste switches, updates, version and
// links, the crash-report switch and whether automatic paste can work. It owns no data:
// every control writes through to the settings, the update controller or the shortcut
// registry at once and follows their changes. Without an update controller there is no
// updates section; in a build that names no release feed the automatic-check switch shows
// off and cannot be changed. Main thread; what it is given outlives it.
class GeneralPane : public QWidget {
    Q_OBJECT
public:
    GeneralPane(SettingsStore &settings, UpdateController *updates, ShortcutRegistry &shortcuts,
                AccessibilityStatus accessibility, QWidget *parent = nullptr);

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

    SettingsStore &m_settings;
    UpdateController *m_updates;
    ShortcutRegistry &m_shortcuts;
    AccessibilityStatus m_accessibility;
    FormSection *m_shortcutSection = nullptr;
    QWidget *m_granted = nullptr;
    QWidget *m_notGranted = nullptr;
};

} // namespace ferrow
