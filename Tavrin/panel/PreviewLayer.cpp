/*
 * Runs the preview overlay. present and dismiss flip m_presented, then either jump straight to the
 * end or start an animated transition. During a transition the live card is hidden, and a grabbed
 * still of it is scaled and faded by m_progress, which the animation drives through setProgress.
 * finishTransition drops the still and then either shows the card or hides the layer, depending on
 * m_presented when the animation ends. paintEvent draws the dimming, a cached shadow and the still
 * at the current progress.
 */
#include "PreviewLayer.h"

#include "ClipPreview.h"
#include "PanelContext.h"

#include "app/PanelModel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace ferrow {

namespace {

// How far the shadow reaches beyond the card: its widest layer and its drop.
constexpr int kShadowReach = 7 * 4 + 12;

} // namespace

PreviewLayer::PreviewLayer(PanelContext &context, QWidget *parent)
    : QWidget(parent), m_context(context), m_card(new ClipPreview(context, this)),
      m_animation(new QVariantAnimation(this))
{
    // Each transition runs for 180 ms with an ease-out. Every value change repaints, and the end
    // swaps the still for the live card.
    m_animation->setDuration(180);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setProgress(value.toDouble()); });
    connect(m_animation, &QVariantAnimation::finished, this, [this] { finishTransition(); });
    // The layer stays hidden until the first present.
    hide();
}

QRect PreviewLayer::cardRect() const
{
    // Insets the card 36 from the left and right edges and 28 from the top and bottom.
    return rect().adjusted(36, 28, -36, -28);
}

bool PreviewLayer::isTransitioning() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void PreviewLayer::present(const ClipboardItem &item, ClipKind kind)
{
    // Presenting the clip already shown keeps the card as it is; a different clip refills it.
    const bool sameClip = m_presented && m_card->item() && m_card->item()->id == item.id;
    if (!sameClip) {
        m_card->setItem(item, kind);
        // A running transition restarts from the current progress towards 1 with a fresh still, so
        // the animation shows the new clip.
        if (m_presented && isTransitioning()) // coming in with another clip: the still shows the new one
            transition(1);
    }
    // Already presented, so nothing more is needed: a running transition carries on.
    if (m_presented)
        return;
    m_presented = true;
    show();
    raise();
    // The card is placed before any still is grabbed, so the still has its full size.
    m_card->setGeometry(cardRect());
    // Without motion, the layer jumps to full progress and shows the live card at once.
    if (!m_context.animates()) {
        m_animation->stop();
        setProgress(1);
        finishTransition();
        return;
    }
    transition(1);
}

void PreviewLayer::dismiss()
{
    if (!m_presented)
        return;
    // Cleared before the transition starts, so finishTransition hides the layer at the end.
    m_presented = false;
    if (!m_context.animates()) {
        m_animation->stop();
        setProgress(0);
        finishTransition();
        return;
    }
    transition(0);
}

void PreviewLayer::transition(double end)
{
    m_animation->stop();
    // One paint of the card at its full size; the frames only scale and fade it.
    m_card->show();
    // The card is shown only for the grab and then hidden again, so paintEvent draws the still in
    // its place on every frame.
    m_still = m_card->grab();
    m_card->hide();
    // Starts from the current progress, so reversing halfway runs back only as far as it came.
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(end);
    m_animation->start();
}

void PreviewLayer::finishTransition()
{
    m_still = QPixmap();
    // Reads the state at the end of the animation, so a dismiss during a present ends hidden.
    if (m_presented)
        m_card->show();
    else
        hide();
    update();
}

void PreviewLayer::setProgress(double progress)
{
    m_progress = progress;
    update();
}

QRectF PreviewLayer::shownCardRect() const
{
    // The card scales from 0.97 about its centre while everything fades in.
    const QRectF full(cardRect());
    // Progress 0 gives 0.97 of the full size and progress 1 the full size. For example, 0.5 gives
    // 0.985, centred on the full rect.
    const double scale = 0.97 + 0.03 * m_progress;
    QRectF shown(0, 0, full.width() * scale, full.height() * scale);
    shown.moveCenter(full.center());
    return shown;
}

const QPixmap &PreviewLayer::cardShadow()
{
    const QSize card = cardRect().size();
    const qreal scale = devicePixelRatioF();
    const bool dark = m_context.isDark();
    // The cached shadow is reused while the card size, device pixel ratio and scheme all match.
    if (!m_shadow.isNull() && m_shadowCard == card && m_shadowScale == scale && m_shadowDark == dark)
        return m_shadow;
    // Soft layers growing out from under the card, drawn once per size and scheme.
    m_shadow = QPixmap((QSizeF(card.width() + 2 * kShadowReach, card.height() + 2 * kShadowReach) * scale).toSize());
    m_shadow.setDevicePixelRatio(scale);
    m_shadow.fill(Qt::transparent);
    m_shadowCard = card;
    m_shadowScale = scale;
    m_shadowDark = dark;
    QPainter painter(&m_shadow);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const Palette palette = m_context.palette();
    const QColor shadow = palette.pick(QColor::fromRgbF(0, 0, 0, 0.45f), QColor::fromRgbF(0, 0, 0, 0.18f));
    const QRectF body(kShadowReach, kShadowReach, card.width(), card.height());
    // Seven rounded layers, each 4 points wider than the last and dropped 12 down. Their alpha
    // falls from 0.14 of the base at step 1 to 0.02 at step 7; with a base of 0.45 that is 0.063
    // down to 0.009. The widest layer, 28 plus the 12 drop, fills kShadowReach exactly.
    for (int step = 1; step <= 7; ++step) {
        QColor layer = shadow;
        layer.setAlphaF(shadow.alphaF() * 0.14f * float(8 - step) / 7);
        const double grow = step * 4.0;
        painter.setBrush(layer);
        painter.drawRoundedRect(body.adjusted(-grow, -grow + 12, grow, grow + 12), 16 + grow, 16 + grow);
    }
    return m_shadow;
}

void PreviewLayer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_card->setGeometry(cardRect());
}

void PreviewLayer::mousePressEvent(QMouseEvent *event)
{
    // A press outside the card asks the model to stop previewing. Presses are accepted either way,
    // so they don't reach the widgets below.
    if (!cardRect().contains(event->position().toPoint()))
        m_context.model().setPreviewing(false);
    event->accept();
}

void PreviewLayer::paintEvent(QPaintEvent *)
{
    const Palette palette = m_context.palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The whole layer fades with progress, dimming included; the clamp bounds the opacity to 0 to
    // 1.
    painter.setOpacity(std::clamp(m_progress, 0.0, 1.0));
    QColor dim = palette.panelBase();
    dim.setAlphaF(dim.alphaF() * 0.6f);
    painter.fillRect(rect(), dim);
    const QRectF card = shownCardRect();
    // The shadow's margin scales with the card, so it stays aligned while the card scales. The max
    // avoids dividing by zero for an empty card rect.
    const double scale = card.width() / std::max(1, cardRect().width());
    const QPixmap &shadow = cardShadow();
    painter.drawPixmap(card.adjusted(-kShadowReach * scale, -kShadowReach * scale, kShadowReach * scale,
                                     kShadowReach * scale),
                       shadow, QRectF(shadow.rect()));
    // The still is drawn only while the live card is hidden, that is, during a transition.
    if (!m_still.isNull() && m_card->isHidden())
        painter.drawPixmap(card, m_still, QRectF(m_still.rect()));
}

} // namespace ferrow
