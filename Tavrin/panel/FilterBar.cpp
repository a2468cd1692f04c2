/*
 * Builds the bar of filter chips: one chip per built-in filter, then a stretch and a pinboards
 * chip that opens a PinboardList popup. refresh, run on filter and folder-list changes, marks the
 * chip that matches the model's filter and names the pinboards chip after the active folder. The
 * popup is created on opening and deleted after every close. The event filter repositions an open
 * popup whenever the pinboards chip resizes or moves.
 */
#include "FilterBar.h"

#include "FilterChip.h"
#include "PanelContext.h"
#include "PanelWidgetStyle.h"
#include "PinboardList.h"

#include "app/PanelModel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>

#include <algorithm>

namespace ferrow {

FilterBar::FilterBar(PanelContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    setFixedHeight(44);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(6);
    PanelModel &model = context.model();
    for (const PanelFilter &filter : PanelFilter::builtIn()) {
        auto *chip = new FilterChip(context, this);
        chip->setTitle(model.title(filter));
        chip->setSymbol(model.symbol(filter));
        // Each chip captures its filter by value; choosing a filter also moves the selection back
        // to the first tile.
        connect(chip, &FilterChip::clicked, this, [&model, filter] {
            model.setFilter(filter);
            model.setSelectedIndex(0);
        });
        layout->addWidget(chip);
        m_chips << chip;
    }
    layout->addStretch(1);
    layout->addSpacing(8);
    m_pinboards = new FilterChip(context, this);
    m_pinboards->setTrailingChevron(true);
    m_pinboards->setMaximumTitleWidth(200 - 2 * 5 - 11 * 1.2 - 8 * 1.2);
    connect(m_pinboards, &FilterChip::clicked, this, [this] { setPinboardListOpen(!isPinboardListOpen()); });
    layout->addWidget(m_pinboards);
    // The chip grows and shrinks with the pinboard's name; an open list follows it.
    m_pinboards->installEventFilter(this);

    connect(&model, &PanelModel::filterChanged, this, &FilterBar::refresh);
    connect(&model, &PanelModel::folderListChanged, this, &FilterBar::refresh);
    connect(&context, &PanelContext::appearanceChanged, this, [this] {
        if (m_list)
            PanelWidgetStyle::applyToPopup(m_list, m_context.palette());
        update();
    });
    refresh();
}

// A folder filter whose id is no longer in the folder list yields nothing, so the chip falls back
// to Pinboards.
std::optional<Folder> FilterBar::activeFolder() const
{
    const PanelFilter filter = m_context.model().filter();
    if (filter.which != PanelFilter::Case::folder)
        return std::nullopt;
    for (const Folder &folder : m_context.model().folderList()) {
        if (folder.id == filter.folderID)
            return folder;
    }
    return std::nullopt;
}

void FilterBar::refresh()
{
    const PanelFilter current = m_context.model().filter();
    // Chips were added in builtIn() order, so index i pairs each chip with its filter.
    for (qsizetype i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setSelected(PanelFilter::builtIn()[i] == current);
    const std::optional<Folder> active = activeFolder();
    m_pinboards->setTitle(active ? active->name : QStringLiteral("Pinboards"));
    m_pinboards->setAccessibleName(active ? QStringLiteral("Pinboard: ") + active->name : QStringLiteral("Pinboards"));
    m_pinboards->setSymbol(active ? QStringLiteral("rectangle.stack.fill") : QStringLiteral("rectangle.stack"));
    m_pinboards->setSelected(active.has_value());
}

bool FilterBar::isPinboardListOpen() const
{
    return m_list && m_list->isVisible();
}

void FilterBar::setPinboardListOpen(bool open)
{
    // Closing when no list exists does nothing.
    if (!open) {
        if (m_list)
            m_list->close();
        return;
    }
    if (!m_list) {
        m_list = new PinboardList(m_context.model(), this);
        PanelWidgetStyle::applyToPopup(m_list, m_context.palette());
        connect(m_list, &PinboardList::closed, this, [this] {
            // Closed by choice, creation or an outside click: built afresh next time.
            m_list->deleteLater();
            m_list = nullptr;
            Q_EMIT popupClosed();
        });
    }
    // The list is sized before placing, so the clamp uses its current width.
    m_list->adjustSize();
    placePinboardList();
    m_list->show();
    m_list->nameField()->setFocus();
}

void FilterBar::placePinboardList()
{
    if (!m_list)
        return;
    // Centred under the chip, but never past the panel's edges.
    const QPoint below = m_pinboards->mapToGlobal(QPoint(m_pinboards->width() / 2, m_pinboards->height() + 4));
    const QRect panel = window()->geometry();
    constexpr int kMargin = 8;
    // With a panel spanning x 0–599, a 200-px list and the 8-px margin, the left edge is clamped
    // to 8–391. The std::max lifts the upper bound when the list is wider than the panel, so the
    // list then pins to the left margin.
    const int left = std::clamp(below.x() - m_list->width() / 2, panel.left() + kMargin,
                                std::max(panel.left() + kMargin, panel.right() - kMargin - m_list->width()));
    m_list->move(left, below.y());
}

bool FilterBar::eventFilter(QObject *watched, QEvent *event)
{
    // The event still goes to the base handler, so watching the chip never swallows its events.
    if (watched == m_pinboards && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placePinboardList();
    return QWidget::eventFilter(watched, event);
}

} // namespace ferrow
