/*
 * Draws the footer row. Key hints are painted left to right from x = 16. On the right, the row
 * shows either the visible clip count or, when the model reports no accessibility grant, the amber
 * warning button pinned to the right edge. Four model signals run refresh, which shows or hides
 * the button and repaints; appearance changes only repaint.
 */
#include "PanelFooter.h"

#include "KeyGlyphs.h"
#include "KindBadge.h"
#include "PanelContext.h"
#include "SymbolIcon.h"
#include "Typography.h"

#include "app/AccessibilityPermission.h"
#include "app/PanelModel.h"
#include "support/Brand.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QToolTip>

namespace ferrow {

namespace {

struct Hint {
    QString key;
    QString label;
};

// Rebuilt on each call. The quick-paste key goes through KeyGlyphs::command rather than being a
// fixed string.
QList<Hint> hints()
{
    return {{QStringLiteral("↑↓←→"), QStringLiteral("Move")},
            {QStringLiteral("↩"), QStringLiteral("Paste")},
            {QStringLiteral("⇧↩"), QStringLiteral("Plain")},
            {QStringLiteral("space"), QStringLiteral("Preview")},
            {KeyGlyphs::command(QStringLiteral("1–9")), QStringLiteral("Quick paste")},
            {QStringLiteral("⇥"), QStringLiteral("Filter")}};
}

class WarningButton : public QAbstractButton {
public:
    explicit WarningButton(QWidget *parent) : QAbstractButton(parent)
    {
        setText(QStringLiteral("Enable auto-paste"));
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(Typography::font(11.5, QFont::Medium));
        // Mirrors paintEvent's layout: icon box, a 5-point gap, then the text advance, rounded up
        // with 2 spare points. The height is a fixed 20.
        return QSize(qCeil(SymbolIcon::boxSide(11.5) + 5 + metrics.horizontalAdvance(text())) + 2, 20);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double side = SymbolIcon::boxSide(11.5);
        SymbolIcon::paint(painter, QRectF(0, (height() - side) / 2, side, side),
                          QStringLiteral("exclamationmark.triangle.fill"), 11.5, SymbolIcon::Weight::medium,
                          StatusColors::amber());
        painter.setFont(Typography::font(11.5, QFont::Medium));
        painter.setPen(StatusColors::amber());
        painter.drawText(QRectF(side + 5, 0, width() - side - 5, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

} // namespace

// Pasting for the user is a synthetic Shift+Insert, which needs the X server's XTest
// extension; there is no permission to grant.
QString PanelFooter::warningToolTip()
{
    return QStringLiteral("Without the X server's XTest extension, ") + Brand::name()
           + QStringLiteral(" copies the clip but cannot press Shift+Insert for you.");
}

PanelFooter::PanelFooter(PanelContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    setFixedHeight(36);
    m_warning = new WarningButton(this);
    m_warning->setToolTip(warningToolTip());
    // No settings page can switch it on: pressing says what is missing instead.
    connect(m_warning, &QAbstractButton::clicked, this, [this] {
        // Besides opening the settings, the tooltip is shown at the button's top-left corner, so a
        // click explains the problem even without hovering.
        AccessibilityPermission::openSystemSettings();
        QToolTip::showText(m_warning->mapToGlobal(QPoint(0, 0)), warningToolTip(), m_warning);
    });
    PanelModel &model = context.model();
    // Any change to the grant, the items or the filter can change the button's visibility or the
    // count, so each of these signals refreshes.
    for (auto signal : {&PanelModel::accessibilityGrantedChanged, &PanelModel::recentItemsChanged,
                        &PanelModel::searchResultsChanged, &PanelModel::filterChanged})
        connect(&model, signal, this, &PanelFooter::refresh);
    // qOverload picks the argument-less update() slot.
    connect(&context, &PanelContext::appearanceChanged, this, qOverload<>(&QWidget::update));
    refresh();
}

QString PanelFooter::countText() const
{
    return QString::number(m_context.model().visibleItems().size()) + QStringLiteral(" clips");
}

void PanelFooter::refresh()
{
    // The button and the clip count are mutually exclusive: paintEvent draws the count only when
    // this hides the button.
    m_warning->setVisible(!m_context.model().accessibilityGranted());
    update();
}

void PanelFooter::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QSize hint = m_warning->sizeHint();
    // Right-aligned with a 16-point margin and vertically centred. Example: a footer 880 wide and
    // 36 high with a 140 by 20 hint gives x = 724, y = 8.
    m_warning->setGeometry(width() - 16 - hint.width(), (height() - hint.height()) / 2, hint.width(), hint.height());
}

void PanelFooter::paintEvent(QPaintEvent *)
{
    const Palette palette = m_context.palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    double x = 16;
    const double centre = height() / 2.0;
    // Each hint moves x on by its painted width plus a 14-point gap; the count then fills what
    // remains.
    for (const Hint &hint : hints())
        x += KeyHint::paint(painter, QPointF(x, centre), hint.key, hint.label, palette) + 14;
    // Right-aligned between the end of the hints and 16 points from the right edge, where the
    // button would otherwise sit.
    if (m_context.model().accessibilityGranted()) {
        painter.setFont(Typography::font(11.5));
        painter.setPen(palette.textTertiary());
        painter.drawText(QRectF(x, 0, width() - 16 - x, height()), Qt::AlignRight | Qt::AlignVCenter, countText());
    }
}

} // namespace ferrow
