#pragma once

#include <QWidget>

#include <chrono>
#include <memory>

class QVariantAnimation;

namespace ferrow {

class PanelModel;
class ClipGridView;
class ClipPreview;
class FilterBar;
class PanelContext;
class PanelFooter;
class PanelHeader;
class PreviewLayer;

// The history panel's content, 880 by 580: header, filter bar, grid and footer on the
// panel's rounded base, and the preview card over a dimmed panel while the model previews
// a clip. The same view is rendered off-screen when the model is a snapshot one.
class HistoryPanelView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 880;
    static constexpr int kHeight = 580;

    // Colour scheme and motion as the desktop reports them.
    explicit HistoryPanelView(PanelModel &model, QWidget *parent = nullptr);
    HistoryPanelView(PanelModel &model, bool isDark, bool reduceMotion, QWidget *parent = nullptr);
    ~HistoryPanelView() override;

    PanelContext &context() const { return *m_context; }
    PanelHeader *header() const { return m_header; }
    FilterBar *filterBar() const { return m_filterBar; }
    ClipGridView *grid() const { return m_grid; }
    PanelFooter *footer() const { return m_footer; }
    // The card while the preview shows, else null.
    ClipPreview *preview() const;
    bool isPreviewShown() const;
    // The dimmed layer behind the card.
    QWidget *previewLayer() const;
    // How long the panel stays hidden before it gives back its pictures (a minute).
    void setReleaseDelay(std::chrono::milliseconds delay);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updatePreview();
    void returnKeysToSearch();
    void applyWindowShape();
    void releaseWindowMemory();

    std::unique_ptr<PanelContext> m_context;
    PanelHeader *m_header;
    FilterBar *m_filterBar;
    ClipGridView *m_grid;
    PanelFooter *m_footer;
    PreviewLayer *m_previewLayer;
    QWidget *m_border;
    class QTimer *m_releaseTimer;
};

} // namespace ferrow
