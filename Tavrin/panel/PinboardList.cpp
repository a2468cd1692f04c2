/*
 * Implements the pinboard popup: a heading, an empty-state line, one PinboardRow per folder, and a
 * name field with an Add button. rebuildRows recreates the rows whenever the folder list, counts
 * or filter change. Selecting a row sets the folder filter and closes the popup, deleting a row
 * goes to the model, and create adds a trimmed name. Each hide emits closed.
 */
#include "PinboardList.h"

#include "SymbolIcon.h"
#include "Typography.h"

#include "app/PanelModel.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

namespace ferrow {

namespace {

// Plain text, so a name is never read as rich text. The placeholder role gives every such label
// the muted colour.
QLabel *plainLabel(const QString &text, double size, QFont::Weight weight, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(Typography::font(size, weight));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

// Example: "  Work \n" trims to "Work \n", because the trailing line break stops the scan. A name
// of spaces only becomes empty, which keeps Add disabled and makes create return early.
QString PinboardList::trimmedName(const QString &text)
{
    // Spaces and tabs only: a line break is part of the name.
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(start, end - start);
}

// Qt::Popup makes this a window of its own that closes on an outside click.
PinboardList::PinboardList(PanelModel &model, QWidget *parent)
    : QFrame(parent, Qt::Popup), m_model(model)
{
    // The click that closes the popup must not reach the chip again and reopen it.
    setAttribute(Qt::WA_NoMouseReplay);
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(250);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(2);
    QLabel *heading = plainLabel(QStringLiteral("Pinboards"), 11, QFont::DemiBold, this);
    heading->setContentsMargins(8, 0, 8, 4);
    layout->addWidget(heading);
    // Shown only while the model has no folders; see rebuildRows.
    m_empty = plainLabel(QStringLiteral("None yet. Name one below."), 12, QFont::Normal, this);
    m_empty->setContentsMargins(8, 6, 8, 6);
    layout->addWidget(m_empty);
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(2);
    layout->addLayout(m_rowsLayout);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addSpacing(6);
    layout->addWidget(divider);
    layout->addSpacing(6);
    auto *entry = new QHBoxLayout;
    entry->setSpacing(6);
    m_name = new QLineEdit(this);
    m_name->setPlaceholderText(QStringLiteral("New pinboard"));
    m_add = new QPushButton(QStringLiteral("Add"), this);
    // Stays off until the textChanged handler below sees a non-empty trimmed name.
    m_add->setEnabled(false);
    entry->addWidget(m_name, 1);
    entry->addWidget(m_add);
    layout->addLayout(entry);

    connect(m_name, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_add->setEnabled(!trimmedName(text).isEmpty()); });
    // Return and Add both lead to create, which trims and checks again, so Return on a blank field
    // does nothing.
    connect(m_name, &QLineEdit::returnPressed, this, &PinboardList::create);
    connect(m_add, &QPushButton::clicked, this, &PinboardList::create);
    for (auto signal : {&PanelModel::folderListChanged, &PanelModel::pinboardCountsChanged,
                        &PanelModel::filterChanged})
        connect(&model, signal, this, &PinboardList::rebuildRows);
    rebuildRows();
}

void PinboardList::rebuildRows()
{
    // Later, not now: a row may be rebuilt away from inside its own click.
    for (QWidget *row : std::as_const(m_rows)) {
        // Hidden at once so old rows vanish from the layout in this pass, even though deletion
        // waits.
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    const QList<Folder> folders = m_model.folderList();
    m_empty->setVisible(folders.isEmpty());
    const PanelFilter filter = m_model.filter();
    for (const Folder &folder : folders) {
        // A row is marked only when the filter is on a folder and the ids match.
        const bool selected = filter.which == PanelFilter::Case::folder && filter.folderID == folder.id;
        auto *row = new PinboardRow(folder, m_model.clipCount(folder.id), selected, this);
        // Copied for the lambda; the delete lambda below captures the whole folder by value, so
        // neither depends on the row outliving the click.
        const QString id = folder.id;
        connect(row, &PinboardRow::selectRequested, this, [this, id] {
            m_model.setFilter(PanelFilter::folder(id));
            // Selection goes back to the first item of the newly filtered list.
            m_model.setSelectedIndex(0);
            close();
        });
        connect(row, &PinboardRow::deleteRequested, this, [this, folder] { m_model.deleteFolder(folder); });
        m_rowsLayout->addWidget(row);
        m_rows << row;
    }
    // Resizes the popup to fit the current number of rows.
    adjustSize();
}

void PinboardList::create()
{
    const QString name = trimmedName(m_name->text());
    if (name.isEmpty())
        return;
    // The model swallows store failures; the field clears and the popup closes regardless.
    m_model.createFolder(name);
    m_name->clear();
    close();
}

void PinboardList::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    // Emitted for every hide, whether through close() after a choice or add, or through an outside
    // click.
    Q_EMIT closed();
}

PinboardRow::PinboardRow(const Folder &folder, int count, bool isSelected, QWidget *parent)
    : QWidget(parent), m_folder(folder), m_count(count), m_isSelected(isSelected)
{
    setAttribute(Qt::WA_Hover);
    setFixedHeight(30);
    setCursor(Qt::PointingHandCursor);
    // Example: a folder named Work holding 3 clips is read as "Work, 3 clips".
    setAccessibleName(folder.name + QStringLiteral(", ") + QString::number(count) + QStringLiteral(" clips"));
    auto *button = new QToolButton(this);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(QStringLiteral("Delete pinboard. Its clips stay in your history."));
    button->setAccessibleName(QStringLiteral("Delete ") + folder.name);
    button->setFixedSize(22, 22);
    // The button is empty; paintEvent draws the trash symbol over it.
    connect(button, &QToolButton::clicked, this, &PinboardRow::deleteRequested);
    m_delete = button;
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 4, 4);
    // The stretch pushes the button to the right edge; the name and the count are painted, not
    // laid out.
    layout->addStretch(1);
    layout->addWidget(button);
}

void PinboardRow::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QWidget::enterEvent(event);
}

void PinboardRow::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QWidget::leaveEvent(event);
}

void PinboardRow::mouseReleaseEvent(QMouseEvent *event)
{
    // A press released outside the row selects nothing. Clicks on the delete button go to the
    // button, not to this handler.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT selectRequested();
}

void PinboardRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor label = palette().color(QPalette::WindowText);
    if (m_hovering) {
        QColor fill = label;
        fill.setAlphaF(0.07f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    // Leaves 8 points of padding plus room for the delete button on the right.
    const QRectF inner = QRectF(rect()).adjusted(8, 6, -8 - m_delete->width(), -6);
    const double side = 14;
    SymbolIcon::paint(painter, QRectF(inner.left(), inner.center().y() - side / 2, side, side),
                      m_isSelected ? QStringLiteral("checkmark") : QStringLiteral("rectangle.stack"), 11,
                      SymbolIcon::Weight::semibold, label);
    const QFont countFont = Typography::font(11, QFont::Normal, Typography::Design::rounded);
    const QString count = QString::number(m_count);
    const double countWidth = QFontMetricsF(countFont).horizontalAdvance(count);
    const QFont nameFont = Typography::font(13);
    const double nameLeft = inner.left() + side + 8;
    // Example: the popup is 250 wide with 10-point margins, so a row is 230 wide. The inner right
    // edge is 230 − 8 − 22 = 200 and nameLeft = 8 + 14 + 8 = 30; a count 14 wide leaves 200 − 14 −
    // 6 − 30 = 150 for the name, which is elided to fit. The width is never negative.
    const double nameWidth = std::max(0.0, inner.right() - countWidth - 6 - nameLeft);
    painter.setFont(nameFont);
    painter.setPen(label);
    painter.drawText(QRectF(nameLeft, inner.top(), nameWidth, inner.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(nameFont).elidedText(m_folder.name, Qt::ElideRight, nameWidth));
    painter.setFont(countFont);
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(QRectF(inner.right() - countWidth, inner.top(), countWidth + 1, inner.height()),
                     Qt::AlignRight | Qt::AlignVCenter, count);
    // The trash symbol sits on the real button, faint until the row is under the pointer.
    const QRectF trash = QRectF(m_delete->geometry());
    // Faint until the row is hovered; opacity is set last, so it affects only the trash symbol.
    painter.setOpacity(m_hovering ? 0.9 : 0.35);
    SymbolIcon::paint(painter, trash, QStringLiteral("trash"), 11, SymbolIcon::Weight::regular, label);
}

} // namespace ferrow
