/*
 * Sizes and paints a capsule button holding a symbol, a title cut to an optional maximum width
 * and, for the pinboards chip, a trailing chevron. The setters only store state and schedule a
 * repaint; setTitle also updates the geometry, because the chip's width follows its title.
 * sizeHint and paintEvent use the same spacing (10, symbol box, 5, title, 10, then 5 and the
 * chevron box), so the painted content fills exactly the hinted width. Colours come from the
 * context's palette at each paint, and appearanceChanged triggers a repaint.
 */
#include "FilterChip.h"

#include "PanelContext.h"
#include "SymbolIcon.h"
#include "Typography.h"

#include <QFontMetricsF>
#include <QPainter>

namespace ferrow {

namespace {

constexpr double kSymbolSize = 11;
constexpr double kChevronSize = 8;

} // namespace

FilterChip::FilterChip(PanelContext &context, QWidget *parent) : QAbstractButton(parent), m_context(context)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    // qOverload<> picks the argument-free QWidget::update among its overloads; the repaint reads
    // the new palette, so the colours switch at once.
    connect(&context, &PanelContext::appearanceChanged, this, qOverload<>(&QWidget::update));
}

void FilterChip::setTitle(const QString &title)
{
    m_title = title;
    setAccessibleName(title);
    // A new title changes sizeHint, so the layout must be told to ask for it again.
    updateGeometry();
    update();
}

void FilterChip::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    update();
}

void FilterChip::setSelected(bool selected)
{
    m_selected = selected;
    setAccessibleDescription(selected ? QStringLiteral("Selected") : QString());
    update();
}

double FilterChip::titleWidth() const
{
    const QFontMetricsF metrics(Typography::font(12, QFont::Medium));
    // The 1e9 default leaves the title uncapped. For example, a 140-pixel title with a maximum of
    // 120 gives 120, and paintEvent elides the rest.
    return std::min(m_maxTitleWidth, metrics.horizontalAdvance(m_title));
}

QSize FilterChip::sizeHint() const
{
    // These offsets must stay equal to the x steps in paintEvent, or the content and the hinted
    // width drift apart.
    double width = 10 + SymbolIcon::boxSide(kSymbolSize) + 5 + titleWidth() + 10;
    if (m_chevron)
        width += 5 + SymbolIcon::boxSide(kChevronSize);
    // qCeil rounds up, so a fractional title width never leaves the last pixel outside the chip.
    return QSize(qCeil(width), 28);
}

void FilterChip::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FilterChip::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void FilterChip::paintEvent(QPaintEvent *)
{
    const Palette palette = m_context.palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The capsule stays 28 high and is centred vertically if the widget is taller; a radius of 14,
    // half that height, gives fully round ends.
    const QRectF capsule(0, (height() - 28) / 2.0, width(), 28);
    QColor fill = m_selected ? palette.accent() : m_hovering ? palette.ink(0.10, 0.08) : palette.ink(0.06, 0.05);
    const QColor ink = m_selected ? palette.pick(QColor(11, 16, 32), Qt::white) : palette.textSecondary();
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(capsule, 14, 14);

    double x = capsule.left() + 10;
    const double side = SymbolIcon::boxSide(kSymbolSize);
    SymbolIcon::paint(painter, QRectF(x, capsule.center().y() - side / 2, side, side), m_symbol, kSymbolSize,
                      SymbolIcon::Weight::semibold, ink);
    x += side + 5;
    const QFont font = Typography::font(12, QFont::Medium);
    painter.setFont(font);
    painter.setPen(ink);
    const double shown = titleWidth();
    // The half pixel of slack keeps a title measuring exactly `shown` from gaining an ellipsis
    // through rounding; only titles over the maximum are cut.
    const QString title = QFontMetricsF(font).elidedText(m_title, Qt::ElideRight, shown + 0.5);
    painter.drawText(QRectF(x, capsule.top(), shown + 1, capsule.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    x += shown + 5;
    if (m_chevron) {
        const double chevron = SymbolIcon::boxSide(kChevronSize);
        // The opacity is left at 0.75 because the chevron is the last thing drawn.
        painter.setOpacity(0.75);
        SymbolIcon::paint(painter, QRectF(x, capsule.center().y() - chevron / 2, chevron, chevron),
                          QStringLiteral("chevron.down"), kChevronSize, SymbolIcon::Weight::bold, ink);
    }
}

} // namespace ferrow
