#pragma once

#include <QImage>
#include <QWidget>

#include <optional>

namespace ferrow {

class PanelContext;

// The whole image fitted into the area, decoded once per card off the main thread (at once
// off-screen), or "Image unavailable".
class PreviewImageView : public QWidget {
    Q_OBJECT

public:
    PreviewImageView(PanelContext &context, std::optional<QString> blob, QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setFailed(bool failed);

    PanelContext &m_context;
    std::optional<QString> m_blob;
    QImage m_image;
    qreal m_decodedScale = 1;
    bool m_requested = false;
    bool m_loading = false;
    bool m_failed = false;
};

} // namespace ferrow
