/*
 * Builds the header row: close button, the search box with the brand glyph and search field, then
 * the sync badge, with the box taking the spare width. The close button and the box paint
 * themselves. The box and the badge repaint on appearanceChanged, and clicking the close button
 * asks the model to close the panel.
 */
#include "PanelHeader.h"

#include "PanelContext.h"
#include "SearchField.h"
#include "SymbolIcon.h"
#include "SyncBadge.h"

#include "app/PanelModel.h"

#include <QHBoxLayout>
#include <QPainter>

namespace ferrow {

namespace {

// The rounded box around the brand glyph and the search field.
class SearchBox : public QWidget {
public:
    SearchBox(PanelContext &context, QWidget *parent) : QWidget(parent), m_context(context)
    {
        setFixedHeight(40);
        connect(&context, &PanelContext::appearanceChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Palette palette = m_context.palette();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette.ink(0.08, 0.08), 1));
        painter.setBrush(palette.pick(QColor::fromRgbF(1, 1, 1, 0.05f), Qt::white));
        // Inset by half a point so the 1-point stroke falls on whole pixels and is not clipped at
        // the widget's edges.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10.5, 10.5);
        const double side = SymbolIcon::boxSide(15);
        // The glyph sits 12 points in and is vertically centred; boxLayout's left margin in
        // PanelHeader depends on these 12 and 15.
        SymbolIcon::paint(painter, QRectF(12, (height() - side) / 2, side, side), QStringLiteral("square.on.square.fill"),
                          15, SymbolIcon::Weight::semibold, QBrush(Palette::brandGradient()));
    }

private:
    PanelContext &m_context;
};

} // namespace

CloseButton::CloseButton(PanelContext &context, QWidget *parent) : QAbstractButton(parent)
{
    setFixedSize(14, 14);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QStringLiteral("Close (esc)"));
    setAccessibleName(QStringLiteral("Close"));
    PanelModel &model = context.model();
    // Captures the model by reference, so the model must outlive this button.
    connect(this, &QAbstractButton::clicked, this, [&model] { model.closePanel(); });
}

void CloseButton::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    // The flag is set before the repaint so paintEvent sees it.
    QAbstractButton::enterEvent(event);
}

void CloseButton::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CloseButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(StatusColors::closeRed());
    painter.drawEllipse(QRectF(rect()));
    // The red dot is always drawn; the cross appears only while hovering.
    if (m_hovering)
        SymbolIcon::paint(painter, QRectF(rect()), QStringLiteral("xmark"), 8, SymbolIcon::Weight::bold,
                          QColor::fromRgbF(0, 0, 0, 0.65f));
}

PanelHeader::PanelHeader(PanelContext &context, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 6);
    layout->setSpacing(12);
    m_close = new CloseButton(context, this);
    layout->addWidget(m_close);
    auto *box = new SearchBox(context, this);
    auto *boxLayout = new QHBoxLayout(box);
    // Keeps the field clear of the painted glyph: 12 inset + glyph side + 10 gap. Change this
    // together with the numbers in SearchBox::paintEvent.
    boxLayout->setContentsMargins(12 + qRound(SymbolIcon::boxSide(15)) + 10, 0, 12, 0);
    m_search = new SearchField(context, box);
    boxLayout->addWidget(m_search);
    layout->addWidget(box, 1);
    // The badge reads the account from the model. It repaints through the connection below rather
    // than through a connection of its own.
    m_badge = new SyncBadge(context.model().account(), context.isDark(), this);
    layout->addWidget(m_badge);
    connect(&context, &PanelContext::appearanceChanged, m_badge, qOverload<>(&QWidget::update));
}

} // namespace ferrow
