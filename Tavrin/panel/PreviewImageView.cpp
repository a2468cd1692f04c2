#include "PreviewImageView.h"

#include "PanelContext.h"

#include "app/PanelModel.h"

#include <QPainter>
#include <QPainterPath>

namespace ferrow {

PreviewImageView::PreviewImageView(PanelContext &context, std::optional<QString> blob, QWidget *parent)
    : QWidget(parent), m_context(context), m_blob(std::move(blob))
{
    if (!m_blob)
        setFailed(true);
    connect(&context.thumbnails(), &ThumbnailCache::fittedReady, this,
            [this](const QString &name, const QImage &image, bool ok) {
                if (!m_blob || name != *m_blob || !m_loading)
                    return;
                m_loading = false;
                m_image = image;
                setFailed(!ok);
                update();
            });
}

void PreviewImageView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_blob || m_requested || size().isEmpty())
        return;
    // The card keeps its size while it is open: one decode, sized for the screen.
    m_requested = true;
    // Off-screen renders are made at twice the size; the screen says its own scale.
    const qreal dpr = m_context.isSnapshot() ? 2 : devicePixelRatioF();
    m_decodedScale = dpr;
    const QSize box = (QSizeF(size()) * dpr).toSize();
    if (m_context.isSnapshot()) {
        const std::optional<QImage> image = ThumbnailCache::decodeFitted(*m_blob, m_context.model().blobs(), box);
        setFailed(!image);
        m_image = image.value_or(QImage());
    } else {
        m_loading = true;
        m_context.thumbnails().loadFitted(*m_blob, m_context.model().blobs(), box);
    }
}

void PreviewImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_failed) {
        painter.setPen(m_context.palette().textTertiary());
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Image unavailable"));
        return;
    }
    if (m_image.isNull())
        return; // still decoding
    // Decoded for this box at this scale: drawn at its own size, without scaling, unless the
    // box has shrunk since.
    QSizeF shown = QSizeF(m_image.size()) / m_decodedScale;
    if (shown.width() > width() + 0.5 || shown.height() > height() + 0.5)
        shown = shown.scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF frame(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
    QPainterPath clip;
    clip.addRoundedRect(frame, 10, 10);
    painter.setClipPath(clip);
    painter.drawImage(frame, m_image);
}

void PreviewImageView::setFailed(bool failed)
{
    m_failed = failed;
    setAccessibleName(failed ? QStringLiteral("Image unavailable") : QStringLiteral("Image"));
}

} // namespace ferrow
