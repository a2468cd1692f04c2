#pragma once

#include "store/ClipKind.h"
#include "store/ClipboardItem.h"

#include <QPixmap>
#include <QWidget>

class QVariantAnimation;

namespace ferrow {

class ClipPreview;
class PanelContext;

// The preview's layer over the whole panel: the base colour dims the panel, a click on it
// ends the preview, and the card sits in its middle. Comes and goes with a fade and a
// slight scale of the card; at once without motion or off-screen. The card keeps its size
// throughout: the transition scales a still of it, so no frame lays its content out again.
class PreviewLayer : public QWidget {
    Q_OBJECT

public:
    explicit PreviewLayer(PanelContext &context, QWidget *parent = nullptr);

    void present(const ClipboardItem &item, ClipKind kind);
    void dismiss();
    bool isPresented() const { return m_presented; }
    ClipPreview *card() const { return m_card; }
    // Where the card sits when fully shown.
    QRect cardRect() const;
    bool isTransitioning() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setProgress(double progress);
    // Swaps the live card for a still of it and runs the transition towards `end`.
    void transition(double end);
    void finishTransition();
    QRectF shownCardRect() const;
    const QPixmap &cardShadow();

    PanelContext &m_context;
    ClipPreview *m_card;
    QVariantAnimation *m_animation;
    QPixmap m_still;
    QPixmap m_shadow;
    QSize m_shadowCard;
    qreal m_shadowScale = 0;
    bool m_shadowDark = false;
    double m_progress = 0;
    bool m_presented = false;
};

} // namespace ferrow
