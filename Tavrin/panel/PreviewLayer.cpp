#include "PreviewLayer.h"

#include "ClipPreview.h"
#include "PanelContext.h"

#include "app/AppEnvironment.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace ferrow {

PreviewLayer::PreviewLayer(PanelContext &context, QWidget *parent)
    : QWidget(parent), m_context(context), m_card(new ClipPreview(context, this)),
      m_animation(new QVariantAnimation(this))
{
    m_animation->setDuration(180);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setProgress(value.toDouble()); });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        if (!m_presented)
            hide();
    });
    hide();
}

QRect PreviewLayer::cardRect() const
{
    return rect().adjusted(36, 28, -36, -28);
}

void PreviewLayer::present(const ClipboardItem &item, ClipKind kind)
{
    const bool sameClip = m_presented && m_card->item() && m_card->item()->id == item.id;
    if (!sameClip)
        m_card->setItem(item, kind);
    if (m_presented)
        return;
    m_presented = true;
    show();
    raise();
    if (!m_context.animates()) {
        m_animation->stop();
        setProgress(1);
        return;
    }
    m_animation->stop();
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(1.0);
    m_animation->start();
}

void PreviewLayer::dismiss()
{
    if (!m_presented)
        return;
    m_presented = false;
    m_animation->stop();
    if (!m_context.animates()) {
        setProgress(0);
        hide();
        return;
    }
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(0.0);
    m_animation->start();
}

void PreviewLayer::setProgress(double progress)
{
    m_progress = progress;
    // The card scales from 0.97 about its centre while everything fades in.
    const QRect full = cardRect();
    const double scale = 0.97 + 0.03 * progress;
    const QSize size(qRound(full.width() * scale), qRound(full.height() * scale));
    m_card->setGeometry(QRect(full.center() - QPoint(size.width() / 2, size.height() / 2), size));
    if (progress >= 1) {
        setGraphicsEffect(nullptr);
    } else {
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(this);
            setGraphicsEffect(effect);
        }
        effect->setOpacity(progress);
    }
    update();
}

void PreviewLayer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    setProgress(m_progress);
}

void PreviewLayer::mousePressEvent(QMouseEvent *event)
{
    if (!m_card->geometry().contains(event->position().toPoint()))
        m_context.env().setPreviewing(false);
    event->accept();
}

void PreviewLayer::paintEvent(QPaintEvent *)
{
    const Palette palette = m_context.palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor dim = palette.panelBase();
    dim.setAlphaF(dim.alphaF() * 0.6f);
    painter.fillRect(rect(), dim);
    // The card's shadow: soft layers growing out from under it.
    const QRectF card(m_card->geometry());
    const QColor shadow = palette.pick(QColor::fromRgbF(0, 0, 0, 0.45f), QColor::fromRgbF(0, 0, 0, 0.18f));
    painter.setPen(Qt::NoPen);
    for (int step = 1; step <= 7; ++step) {
        QColor layer = shadow;
        layer.setAlphaF(shadow.alphaF() * 0.14f * float(8 - step) / 7);
        const double grow = step * 4.0;
        painter.setBrush(layer);
        painter.drawRoundedRect(card.adjusted(-grow, -grow + 12, grow, grow + 12), 16 + grow, 16 + grow);
    }
}

} // namespace ferrow
