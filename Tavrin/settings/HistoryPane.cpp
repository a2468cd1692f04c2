#include "settings/HistoryPane.h"

#include "settings/FormPage.h"
#include "settings/FormSection.h"

#include "app/ByteCountFormat.h"
#include "app/SettingsStore.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace ferrow {

namespace {

bool confirmWithDialog(QWidget *parent)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Delete all unpinned history?"),
                    QStringLiteral("Pinned items are kept. This cannot be undone."), QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::WindowModal);
    QPushButton *remove = box.addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(cancel);
    box.exec();
    return box.clickedButton() == remove;
}

// A stepper: arrows move by `step`; typed numbers count once editing ends, so typing
// "5000" does not prune to 5, 50 and 500 on the way.
QSpinBox *stepper(const QString &prefix, int step, QWidget *parent)
{
    auto *box = new QSpinBox(parent);
    box->setPrefix(prefix);
    box->setSingleStep(step);
    box->setKeyboardTracking(false);
    box->setGroupSeparatorShown(false);
    return box;
}

// Shows `value` even outside the usual range (a policy written elsewhere): the range
// widens to hold it instead of clamping, which would store and prune a different limit.
void showValue(QSpinBox *box, qint64 value, int min, int max)
{
    const int shown = int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    const QSignalBlocker blocker(box);
    box->setRange(std::min(min, shown), std::max(max, shown));
    box->setValue(shown);
}

} // namespace

QString HistoryPane::title(Mode mode)
{
    switch (mode) {
    case Mode::count:
        return QStringLiteral("Keep a number of items");
    case Mode::days:
        return QStringLiteral("Keep for a number of days");
    case Mode::unlimited:
        return QStringLiteral("Keep everything");
    }
    return {};
}

HistoryPane::Screen HistoryPane::loaded(Screen current, const RetentionPolicy &stored)
{
    switch (stored.kind()) {
    case RetentionPolicy::Kind::itemCount:
        current.mode = Mode::count;
        current.countLimit = stored.count();
        break;
    case RetentionPolicy::Kind::days:
        current.mode = Mode::days;
        current.dayLimit = stored.count();
        break;
    case RetentionPolicy::Kind::unlimited:
        current.mode = Mode::unlimited;
        break;
    }
    return current;
}

qint64 HistoryPane::onCountStep(qint64 value)
{
    const qint64 nearest = (value + kCountStep / 2) / kCountStep * kCountStep;
    return std::max<qint64>(nearest, kCountMin);
}

RetentionPolicy HistoryPane::policy(const Screen &screen)
{
    switch (screen.mode) {
    case Mode::count:
        return RetentionPolicy::itemCount(screen.countLimit);
    case Mode::days:
        return RetentionPolicy::days(screen.dayLimit);
    case Mode::unlimited:
        break;
    }
    return RetentionPolicy::unlimited();
}

HistoryPane::HistoryPane(SettingsStore &settings, HistoryStorage &storage, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_storage(storage), m_confirm(confirmWithDialog)
{
    auto *page = new FormPage(this);
    page->addSection(retentionSection());
    page->addSection(storageSection());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);

    // The figures follow the history: new clips, and pruning and the blob sweep, which
    // run on a worker. A burst of changes is counted once, on the next turn.
    connect(&m_storage, &HistoryStorage::figuresMayHaveChanged, this, &HistoryPane::scheduleRefresh);
    showScreen();
}

FormSection *HistoryPane::retentionSection()
{
    auto *section = new FormSection(QStringLiteral("Retention"));
    m_modes = new QButtonGroup(section);
    auto *choicesBox = new QWidget(section);
    auto *choices = new QVBoxLayout(choicesBox);
    choices->setContentsMargins(0, 0, 0, 0);
    for (Mode mode : kModes) {
        auto *radio = new QRadioButton(title(mode), choicesBox);
        radio->setObjectName(QStringLiteral("mode%1").arg(int(mode)));
        m_modes->addButton(radio, int(mode));
        choices->addWidget(radio);
    }
    section->addRow(QStringLiteral("Rule"), choicesBox);

    m_count = stepper(QStringLiteral("Items: "), kCountStep, section);
    m_count->setObjectName(QStringLiteral("countLimit"));
    m_days = stepper(QStringLiteral("Days: "), 1, section);
    m_days->setObjectName(QStringLiteral("dayLimit"));
    section->addRow(m_count);
    section->addRow(m_days);
    section->addRow(FormSection::caption(QStringLiteral("Pinned items and items in pinboards are kept no matter what this says."), section));

    connect(m_modes, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (!checked)
            return;
        m_screen.mode = Mode(id);
        userChanged();
    });
    // Typed numbers land on the step as the arrows do: "73" keeps 50 items.
    connect(m_count, &QSpinBox::valueChanged, this, [this](int value) {
        m_screen.countLimit = onCountStep(value);
        userChanged();
    });
    connect(m_days, &QSpinBox::valueChanged, this, [this](int value) {
        m_screen.dayLimit = value;
        userChanged();
    });
    return section;
}

FormSection *HistoryPane::storageSection()
{
    auto *section = new FormSection(QStringLiteral("Storage"));
    m_itemCount = FormSection::label(QString(), section);
    m_itemCount->setObjectName(QStringLiteral("itemCount"));
    m_blobBytes = FormSection::label(QString(), section);
    m_blobBytes->setObjectName(QStringLiteral("blobBytes"));
    section->addRow(QStringLiteral("Items"), m_itemCount);
    section->addRow(QStringLiteral("Images on disk"), m_blobBytes);
    QPushButton *clear = FormSection::button(QStringLiteral("Clear History"), section);
    clear->setObjectName(QStringLiteral("clearHistory"));
    FormSection::tint(clear, QColor(0xd0, 0x30, 0x30));
    connect(clear, &QPushButton::clicked, this, [this] {
        if (m_confirm(this))
            clearHistory();
    });
    auto *row = new QHBoxLayout;
    row->addWidget(clear);
    row->addStretch(1);
    section->addRow(row);
    QLabel *note = FormSection::caption(
        QStringLiteral("Clear History keeps only pinned items; items in pinboards go too unless they are pinned. "
                       "While you are signed in, the items it clears are deleted on your other devices too."),
        section);
    note->setObjectName(QStringLiteral("clearNote"));
    section->addRow(note);
    return section;
}

void HistoryPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    loadFromSettings();
    refreshStorage();
}

// Loading must not save a half-loaded state: Qt reports each value as it is set, so a
// rule set before its limit would store and prune with the old limit. The controls are
// updated silently and the stored rule is saved once, when loading changed anything.
void HistoryPane::loadFromSettings()
{
    const Screen before = m_screen;
    m_screen = loaded(m_screen, m_settings.retention());
    showScreen();
    if (m_screen != before)
        save();
}

void HistoryPane::showScreen()
{
    {
        const QSignalBlocker blocker(m_modes);
        m_modes->button(int(m_screen.mode))->setChecked(true);
    }
    showValue(m_count, m_screen.countLimit, kCountMin, kCountMax);
    showValue(m_days, m_screen.dayLimit, kDayMin, kDayMax);
    m_count->setVisible(m_screen.mode == Mode::count);
    m_days->setVisible(m_screen.mode == Mode::days);
}

void HistoryPane::userChanged()
{
    showScreen();
    save();
}

void HistoryPane::save()
{
    m_settings.setRetention(policy(m_screen));
    m_storage.applyRetention();
}

// The figures follow when the clear's sweep reports.
void HistoryPane::clearHistory()
{
    m_storage.clearHistory();
}

// A hidden pane counts nothing: the Settings window lives on after it is closed, and a
// count and a walk of the blob folder on every capture would be spent on nobody. Showing
// the pane counts afresh.
void HistoryPane::scheduleRefresh()
{
    if (m_refreshPending || !isVisible())
        return;
    m_refreshPending = true;
    QMetaObject::invokeMethod(this, &HistoryPane::refreshStorage, Qt::QueuedConnection);
}

void HistoryPane::refreshStorage()
{
    m_refreshPending = false;
    if (!isVisible())
        return; // hidden since it was asked for
    m_storage.countFigures(this, [this](const HistoryStorage::Figures &figures) { showStorage(figures); });
}

// A count asked for while the pane showed may answer after it is hidden; showing it again
// counts afresh, so the figures change only while they are seen.
void HistoryPane::showStorage(const HistoryStorage::Figures &figures)
{
    if (!isVisible())
        return;
    m_itemCount->setText(QString::number(figures.items));
    m_blobBytes->setText(ByteCountFormat::fileStyle(figures.blobBytes));
}

} // namespace ferrow
