/*
 * Builds the General settings tab as a column of form sections whose controls hold no state of
 * their own: each one writes straight to the settings store, the update controller or the shortcut
 * registry, and follows that model's change signals back. The constructor calls each section
 * builder once, in a fixed order. A builder that stores widgets in members, such as the shortcut
 * footer or the two accessibility rows, fills them before the matching show method first reads
 * them. The accessibility rows are checked again on every show, and the updates section exists
 * only when an update controller was given.
 */
#include "settings/GeneralPane.h"

#include "settings/FormPage.h"
#include "settings/FormSection.h"
#include "settings/NoticesWindow.h"
#include "settings/SymbolIcon.h"

#include "app/HotkeyManager.h"
#include "app/SettingsStore.h"
#include "app/UpdateController.h"
#include "platform/ShortcutRecorder.h"
#include "platform/ShortcutRegistry.h"
#include "support/Brand.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

// The build number comes from the build configuration; without one the row shows "?".
#ifndef FERROW_BUILD_NUMBER
#define FERROW_BUILD_NUMBER ""
#endif

namespace ferrow {

namespace {

// Tint colours for the accessibility status rows: the first marks the granted row, the second the
// warning icon of the not-granted row.
const QColor kGreen(0x2e, 0x9d, 0x4f);
const QColor kOrange(0xe0, 0x7b, 0x00);

// A check box bound to one Boolean of a model: clicks write through, the model's notify
// signal moves the box (also when someone else changed the value).
template <typename Model, typename Signal>
QCheckBox *boundCheckBox(const QString &text, const QString &name, Model *model, bool (Model::*read)() const,
                         void (Model::*write)(bool), Signal changed, QWidget *parent)
{
    // The box is owned by `parent` through Qt's object tree.
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(name);
    // The initial state is set before either connection exists, so building the box writes nothing
    // to the model.
    box->setChecked((model->*read)());
    // `model` is the context object, so this connection ends when the model is destroyed.
    QObject::connect(box, &QCheckBox::toggled, model, [model, write](bool on) { (model->*write)(on); });
    // `box` is the context object here, so a destroyed box is never touched by a later change
    // signal.
    QObject::connect(model, changed, box, [box, model, read] {
        // Without the blocker, setting the box would emit toggled and write the same value
        // straight back to the model.
        const QSignalBlocker blocker(box);
        box->setChecked((model->*read)());
    });
    return box;
}

} // namespace

// `updates` may be null; `accessibility` is taken by value and moved into the member that later
// rows and showEvent use.
GeneralPane::GeneralPane(SettingsStore &settings, UpdateController *updates, ShortcutRegistry &shortcuts,
                         AccessibilityStatus accessibility, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_updates(updates), m_shortcuts(shortcuts),
      m_accessibility(std::move(accessibility))
{
    auto *page = new FormPage(this);
    page->addSection(shortcutSection());
    page->addSection(switchesSection());
    // With no update controller, the page has no updates section at all.
    if (m_updates)
        page->addSection(updatesSection());
    page->addSection(aboutSection());
    page->addSection(diagnosticsSection());
    page->addSection(accessibilitySection());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
}

FormSection *GeneralPane::shortcutSection()
{
    m_shortcutSection = new FormSection();
    m_shortcutSection->setObjectName(QStringLiteral("shortcutSection"));
    // The recorder edits the registry's toggleHistoryPanel shortcut directly; this pane only shows
    // the footer that goes with its state.
    auto *recorder = new ShortcutRecorder(m_shortcuts, HotkeyManager::toggleHistoryPanel, m_shortcutSection);
    recorder->setObjectName(QStringLiteral("shortcutRecorder"));
    m_shortcutSection->addRow(QStringLiteral("Open history:"), recorder);
    // The registry reports changes for every shortcut by name, so only changes to the history
    // shortcut refresh the footer.
    connect(&m_shortcuts, &ShortcutRegistry::stateChanged, this, [this](const QString &name) {
        if (name == HotkeyManager::toggleHistoryPanel)
            showShortcutState();
    });
    // This sets the first footer; m_shortcutSection must already be assigned, because
    // showShortcutState writes to it.
    showShortcutState();
    return m_shortcutSection;
}

void GeneralPane::showShortcutState()
{
    // A shortcut that is active and one that is inactive get the same hint; only a conflict and a
    // missing X11 session get their own explanation.
    switch (m_shortcuts.state(HotkeyManager::toggleHistoryPanel)) {
    case ShortcutState::conflict:
        m_shortcutSection->setFooter(
            QStringLiteral("Another program already uses this shortcut, so it does nothing here. Record a different one."));
        break;
    case ShortcutState::unavailable:
        m_shortcutSection->setFooter(
            QStringLiteral("Global shortcuts need an X11 session. Open the history from the tray menu instead."));
        break;
    case ShortcutState::active:
    case ShortcutState::inactive:
        m_shortcutSection->setFooter(QStringLiteral("Press this anywhere to open the clipboard history."));
        break;
    }
}

FormSection *GeneralPane::switchesSection()
{
    auto *section = new FormSection();
    // This footer belongs to the whole switches section, below the three check boxes.
    section->setFooter(QStringLiteral("Shift+Enter always pastes as plain text, whatever this is set to."));
    // boundCheckBox takes a model pointer, so the store reference is turned into one.
    SettingsStore *settings = &m_settings;
    section->addRow(boundCheckBox(QStringLiteral("Launch at login"), QStringLiteral("launchAtLogin"), settings,
                                  &SettingsStore::launchAtLogin, &SettingsStore::setLaunchAtLogin,
                                  &SettingsStore::launchAtLoginChanged, section));
    section->addRow(boundCheckBox(QStringLiteral("Paste automatically on Enter"), QStringLiteral("pasteAutomatically"),
                                  settings, &SettingsStore::pasteAutomatically, &SettingsStore::setPasteAutomatically,
                                  &SettingsStore::pasteAutomaticallyChanged, section));
    section->addRow(boundCheckBox(QStringLiteral("Always paste as plain text"), QStringLiteral("pasteAsPlainText"),
                                  settings, &SettingsStore::pasteAsPlainText, &SettingsStore::setPasteAsPlainText,
                                  &SettingsStore::pasteAsPlainTextChanged, section));
    return section;
}

FormSection *GeneralPane::updatesSection()
{
    auto *section = new FormSection(QStringLiteral("Updates"));
    section->setObjectName(QStringLiteral("updatesSection"));
    UpdateController *updates = m_updates;
    // Whether the build names a release feed decides both the form of the switch and whether the
    // footer below is added.
    const bool buildChecks = updates->namesReleaseFeed();
    if (buildChecks) {
        section->addRow(boundCheckBox(QStringLiteral("Check for updates automatically"),
                                      QStringLiteral("automaticallyChecks"), updates,
                                      &UpdateController::automaticallyChecks, &UpdateController::setAutomaticallyChecks,
                                      &UpdateController::automaticallyChecksChanged, section));
    } else {
        // Nothing would ever check: a ticked switch would claim otherwise. The stored
        // choice is kept for a build that can check.
        auto *box = new QCheckBox(QStringLiteral("Check for updates automatically"), section);
        box->setObjectName(QStringLiteral("automaticallyChecks"));
        // This box is never connected to the controller, so nothing on it reads or writes the
        // stored choice.
        box->setChecked(false);
        box->setEnabled(false);
        section->addRow(box);
    }
    QPushButton *checkNow = FormSection::button(QStringLiteral("Check Now"), section);
    checkNow->setObjectName(QStringLiteral("checkNow"));
    // The button's enabled state starts from canCheckForUpdates and then follows
    // canCheckForUpdatesChanged; its clicks go straight to checkForUpdates.
    checkNow->setEnabled(updates->canCheckForUpdates());
    connect(updates, &UpdateController::canCheckForUpdatesChanged, checkNow,
            [checkNow, updates] { checkNow->setEnabled(updates->canCheckForUpdates()); });
    connect(checkNow, &QPushButton::clicked, updates, &UpdateController::checkForUpdates);
    auto *row = new QHBoxLayout;
    row->addWidget(checkNow);
    row->addStretch(1);
    section->addRow(row);
    // Distribution packages are updated by the package manager; such builds name no feed.
    if (!buildChecks)
        section->setFooter(QStringLiteral("This build cannot check for updates: it names no release feed. "
                                          "Your package manager keeps it up to date."));
    return section;
}

FormSection *GeneralPane::aboutSection()
{
    auto *section = new FormSection(QStringLiteral("About"));
    // The version text is fixed when the section is built, from the application version and the
    // build number.
    QLabel *version = FormSection::label(versionString(), section);
    version->setObjectName(QStringLiteral("version"));
    // Selectable so the version can be copied.
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    section->addRow(QStringLiteral("Version"), version);

    QPushButton *notices = FormSection::button(QStringLiteral("Open-source licenses…"), section);
    QPushButton *privacy = FormSection::linkButton(QStringLiteral("Privacy Policy"), section);
    QPushButton *terms = FormSection::linkButton(QStringLiteral("Terms"), section);
    connect(notices, &QPushButton::clicked, this, &GeneralPane::openNotices);
    // Both links open in the desktop's default handler, through QDesktopServices.
    connect(privacy, &QPushButton::clicked, this, [] { QDesktopServices::openUrl(Brand::privacyURL()); });
    connect(terms, &QPushButton::clicked, this, [] { QDesktopServices::openUrl(Brand::termsURL()); });
    auto *row = new QHBoxLayout;
    row->addWidget(notices);
    row->addWidget(privacy);
    row->addWidget(terms);
    row->addStretch(1);
    section->addRow(row);
    return section;
}

FormSection *GeneralPane::diagnosticsSection()
{
    auto *section = new FormSection(QStringLiteral("Diagnostics"));
    section->addRow(boundCheckBox(QStringLiteral("Send anonymous crash reports"), QStringLiteral("crashReporting"),
                                  &m_settings, &SettingsStore::crashReporting,
                                  &SettingsStore::setCrashReporting, &SettingsStore::crashReportingChanged, section));
    section->addRow(FormSection::caption(
        QStringLiteral("Off by default. Reports contain the crash location and nothing else: no clipboard contents, "
                       "no file names with your name in them, no account details. Local variables and screenshots "
                       "are stripped before anything is sent."),
        section));
    return section;
}

// There is nothing to grant on X11: automatic paste works when the X server offers the
// XTest extension, so this section only says whether it does.
FormSection *GeneralPane::accessibilitySection()
{
    auto *section = new FormSection(QStringLiteral("Accessibility"));
    // symbolLabel places a named symbol beside the text.
    m_granted = symbolLabel(QStringLiteral("checkmark.circle.fill"),
                            QStringLiteral("Granted. Enter pastes into the app you were in."), section);
    m_granted->setObjectName(QStringLiteral("accessibilityGranted"));
    FormSection::tint(m_granted, kGreen);

    // The warning icon and its caption share one container, so a single setVisible call hides or
    // shows both.
    m_notGranted = new QWidget(section);
    m_notGranted->setObjectName(QStringLiteral("accessibilityNotGranted"));
    auto *column = new QVBoxLayout(m_notGranted);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QWidget *status = symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("Not granted"), m_notGranted);
    FormSection::tint(status, kOrange);
    column->addWidget(status);
    column->addWidget(FormSection::caption(
        Brand::name() + QStringLiteral(" needs the XTest extension of the X server to press the paste keys for you. "
                                       "Without it everything still works, but you press Ctrl+V yourself after "
                                       "picking an item."),
        m_notGranted));
    // Both rows are added, and showAccessibility keeps exactly one of them visible.
    section->addRow(m_granted);
    section->addRow(m_notGranted);
    // The callback is registered with this pane as its context and calls showAccessibility.
    m_accessibility.watch(this, [this] { showAccessibility(); });
    // The first call sets the initial visibility before the pane is ever shown.
    showAccessibility();
    return section;
}

void GeneralPane::showAccessibility()
{
    // Reads the status once, so the two rows never disagree.
    const bool granted = m_accessibility.isGranted();
    m_granted->setVisible(granted);
    m_notGranted->setVisible(!granted);
}

void GeneralPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The status is asked to check again each time the pane becomes visible.
    m_accessibility.recheck();
}

// An empty optional becomes "?": a short version of "2.1" with no build gives "2.1 (?)".
QString GeneralPane::versionString(const std::optional<QString> &shortVersion, const std::optional<QString> &build)
{
    const QString unknown = QStringLiteral("?");
    return shortVersion.value_or(unknown) + QStringLiteral(" (") + build.value_or(unknown) + QLatin1Char(')');
}

QString GeneralPane::versionString()
{
    // An empty string counts as unknown. The default empty FERROW_BUILD_NUMBER and an unset
    // application version therefore give "? (?)".
    auto known = [](const QString &text) { return text.isEmpty() ? std::nullopt : std::optional<QString>(text); };
    return versionString(known(QCoreApplication::applicationVersion()), known(QStringLiteral(FERROW_BUILD_NUMBER)));
}

void GeneralPane::openNotices()
{
    // This is static and needs no pane, so the notices can be opened from anywhere.
    NoticesWindow::open();
}

} // namespace ferrow
