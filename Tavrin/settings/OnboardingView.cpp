/*
 * Runs the first-run guide: a content area holding one page at a time above a footer bar with page
 * dots and buttons. showStep() deletes the current page and builds the one for m_step through
 * page(). It shows Skip and Next until m_step reaches m_lastStep, then Open Settings and the start
 * button. next() only moves forward and stops at the last page, and every finishing button goes
 * through m_onFinish. Return and Enter click defaultButton(), and the automatic-paste page is
 * rebuilt when the accessibility status reports.
 */
#include "settings/OnboardingView.h"

#include "settings/FormSection.h"
#include "settings/OnboardingStep.h"
#include "settings/PageDots.h"
#include "settings/ProminentButton.h"
#include "settings/SymbolIcon.h"

#include "app/HotkeyManager.h"
#include "platform/ShortcutRecorder.h"
#include "support/Brand.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWindow>

namespace ferrow {

OnboardingView::OnboardingView(Services services, std::function<void()> onFinish, int step, int lastStep,
                               QWidget *parent)
    : QWidget(parent), m_services(std::move(services)), m_onFinish(std::move(onFinish)), m_step(step),
      m_lastStep(lastStep)
{
    // Precondition: 0 <= step <= lastStep. With the default lastStep of 3 there are four pages and
    // four dots.
    Q_ASSERT(lastStep >= 0 && step >= 0 && step <= lastStep);
    setFixedSize(560, 420);
    m_content = new QWidget(this);
    auto *contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(40, 36, 40, 0);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_content, 1);
    column->addWidget(footer());

    // Return presses the page's prominent button; a focused recorder takes keys first.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        // Return and Enter are distinct keys, so each gets its own shortcut, limited to this view
        // and its children.
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        // defaultButton() is read at press time, so Return gives Next before the last page and the
        // start button on it.
        connect(shortcut, &QShortcut::activated, this, [this] { defaultButton()->click(); });
    }
    // The automatic-paste page follows the flag, which is refreshed on activation.
    m_services.accessibility.watch(this, [this] {
        // Only the automatic-paste page (step 2) shows the status, so only that page is rebuilt
        // when the watch fires.
        if (m_step == 2)
            showStep();
    });
    // Builds the first page. The footer already exists here because showStep() toggles its
    // buttons.
    showStep();
}

QWidget *OnboardingView::footer()
{
    auto *bar = new QWidget(this);
    // The bar fills its background with the text colour at 6% opacity, a faint shade over the
    // window colour.
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    QColor shade = palette.color(QPalette::WindowText);
    shade.setAlphaF(0.06f);
    palette.setColor(QPalette::Window, shade);
    bar->setPalette(palette);

    // One dot per page: lastStep + 1, since steps count from zero.
    auto *dots = new PageDots(m_lastStep + 1, bar);
    m_dots = dots;
    m_skip = FormSection::linkButton(QStringLiteral("Skip"), bar);
    m_next = new ProminentButton(QStringLiteral("Next"), bar);
    m_openSettingsButton = FormSection::button(QStringLiteral("Open Settings"), bar);
    m_start = new ProminentButton(QStringLiteral("Start using ") + Brand::name(), bar);
    m_skip->setObjectName(QStringLiteral("skip"));
    m_next->setObjectName(QStringLiteral("next"));
    m_openSettingsButton->setObjectName(QStringLiteral("openSettings"));
    m_start->setObjectName(QStringLiteral("start"));
    // Skip is dimmed to the placeholder colour so it reads as secondary beside Next.
    QPalette secondary = m_skip->palette();
    secondary.setColor(QPalette::ButtonText, secondary.color(QPalette::PlaceholderText));
    m_skip->setPalette(secondary);

    connect(m_skip, &QPushButton::clicked, this, [this] { m_onFinish(); });
    connect(m_next, &QPushButton::clicked, this, &OnboardingView::next);
    connect(m_start, &QPushButton::clicked, this, [this] { m_onFinish(); });
    connect(m_openSettingsButton, &QPushButton::clicked, this, [this] {
        // The guide closes and the first run is recorded before Settings opens.
        const auto openSettings = m_openSettings;
        m_onFinish();
        if (openSettings)
            openSettings();
    });

    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(24, 16, 24, 16);
    row->addWidget(dots);
    row->addStretch(1);
    row->addWidget(m_skip);
    row->addWidget(m_next);
    row->addWidget(m_openSettingsButton);
    row->addWidget(m_start);
    return bar;
}

void OnboardingView::next()
{
    // On the last page next() does nothing, so an extra call cannot run past the end.
    if (m_step >= m_lastStep)
        return;
    ++m_step;
    showStep();
}

QPushButton *OnboardingView::defaultButton() const
{
    return m_step < m_lastStep ? m_next : m_start;
}

void OnboardingView::showStep()
{
    // Deleting the old page also takes it out of the content layout before the new one is added.
    // On the first call m_page is null and delete does nothing.
    delete m_page;
    m_page = page(m_step);
    m_content->layout()->addWidget(m_page);
    // m_dots is stored as a plain QWidget, but its only assignment is the PageDots made in
    // footer().
    static_cast<PageDots *>(m_dots)->setCurrent(m_step);
    // Example with lastStep 3: steps 0 to 2 show Skip and Next, and step 3 shows Open Settings and
    // the start button.
    const bool last = m_step >= m_lastStep;
    m_skip->setVisible(!last);
    m_next->setVisible(!last);
    m_openSettingsButton->setVisible(last);
    m_start->setVisible(last);
}

QWidget *OnboardingView::page(int step)
{
    switch (step) {
    case 0: {
        // The caption is made without a parent; OnboardingStep reparents it into the page.
        QLabel *note = FormSection::caption(
            QStringLiteral("Anything an app marks as confidential, which is how password managers flag the passwords "
                           "they copy, is never recorded."),
            nullptr);
        return new OnboardingStep(QStringLiteral("doc.on.clipboard.fill"),
                                  Brand::name() + QStringLiteral(" remembers what you copy"),
                                  QStringLiteral("Everything you copy is kept here so you can get it back later. It "
                                                 "stays on this computer unless you turn on sync."),
                                  note, m_content);
    }
    case 1:
        return new OnboardingStep(QStringLiteral("keyboard"), QStringLiteral("Open it from anywhere"),
                                  QStringLiteral("This shortcut brings up your history on top of whatever you are "
                                                 "doing."),
                                  hotkey(), m_content);
    case 2:
        return new OnboardingStep(QStringLiteral("hand.raised.fill"), QStringLiteral("Paste straight into your app"),
                                  QStringLiteral("When your X server offers the XTest extension, picking an item "
                                                 "pastes it for you. Without it, the item goes on the clipboard and "
                                                 "you press Ctrl+V yourself."),
                                  accessibility(), m_content);
    // Every step past 2 gets the account page.
    default:
        return new OnboardingStep(
            QStringLiteral("lock.icloud.fill"), QStringLiteral("Sync to your other devices"),
            QStringLiteral("Sign in to sync your clipboard, encrypted end to end, to your other computers. We cannot "
                           "read any of it."),
            FormSection::caption(QStringLiteral("You do not need an account to use ") + Brand::name() +
                                     QStringLiteral(" on this computer. Set one up whenever you want, in Settings."),
                                 nullptr),
            m_content);
    }
}

QWidget *OnboardingView::hotkey()
{
    // Parentless box; the page takes ownership when it reparents the extra widget.
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // The default shortcut in the platform's native text, used both in the fixed label and in the
    // caption below.
    const QString shortcut = QKeySequence(HotkeyManager::defaultShortcut).toString(QKeySequence::NativeText);
    // In snapshot mode the default shortcut is shown as fixed monospace text instead of a
    // recorder.
    if (m_services.isSnapshot) {
        QLabel *fixed = FormSection::label(QStringLiteral("Shortcut:  ") + shortcut, box);
        fixed->setObjectName(QStringLiteral("staticShortcut"));
        QFont mono = fixed->font();
        mono.setStyleHint(QFont::Monospace);
        mono.setFamily(QStringLiteral("monospace"));
        fixed->setFont(mono);
        column->addWidget(fixed);
    } else {
        auto *row = new QHBoxLayout;
        row->addWidget(FormSection::label(QStringLiteral("Shortcut:"), box));
        // The recorder is given the shared shortcut registry and the history-panel action.
        auto *recorder = new ShortcutRecorder(m_services.shortcuts, HotkeyManager::toggleHistoryPanel, box);
        recorder->setObjectName(QStringLiteral("shortcutRecorder"));
        row->addWidget(recorder);
        row->addStretch(1);
        column->addLayout(row);
    }
    column->addWidget(FormSection::caption(shortcut + QStringLiteral(" by default. If another program already uses "
                                                                     "it, or you want a different one, record it now."),
                                           box));
    return box;
}

// Nothing to grant on X11: the page says whether automatic paste can work.
QWidget *OnboardingView::accessibility()
{
    // When granted, the page shows only a green check label. Otherwise it shows an orange warning
    // beside a caption calling the feature optional.
    if (m_services.accessibility.isGranted()) {
        QWidget *granted = symbolLabel(QStringLiteral("checkmark.circle.fill"), QStringLiteral("Granted"));
        granted->setObjectName(QStringLiteral("accessibilityGranted"));
        FormSection::tint(granted, QColor(0x2e, 0x9d, 0x4f));
        return granted;
    }
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("accessibilityNotGranted"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    QWidget *status = symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("Not available"), row);
    FormSection::tint(status, QColor(0xe0, 0x7b, 0x00));
    layout->addWidget(status);
    layout->addWidget(FormSection::caption(QStringLiteral("Optional. Everything else works without it."), row), 1);
    return row;
}

void OnboardingView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The guide comes up in front and takes the keyboard, so Return moves it on.
    window()->raise();
    // Raising and activating the window gives it keyboard focus, so the Return shortcut works
    // without a click first.
    window()->activateWindow();
}

void OnboardingView::mousePressEvent(QMouseEvent *event)
{
    // The window moves when dragged by its background, as a title bar would move it.
    if (event->button() == Qt::LeftButton && window()->windowHandle())
        window()->windowHandle()->startSystemMove();
    QWidget::mousePressEvent(event);
}

} // namespace ferrow
