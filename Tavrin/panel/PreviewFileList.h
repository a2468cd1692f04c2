#pragma once

#include <QAbstractScrollArea>
#include <QStringList>

namespace ferrow {

class PanelContext;

// One row per path, in order: the file type's icon, the name, and the folder cut in the
// middle. Only the rows on screen are drawn, so a list of thousands opens and scrolls as
// fast as a short one.
class PreviewFileList : public QAbstractScrollArea {
    Q_OBJECT

public:
    static constexpr int kRowPitch = 42; // a 30-point row and 12 between rows

    // `scrolls` false: clipped to its frame without scroll bars (the off-screen render).
    PreviewFileList(PanelContext &context, QStringList paths, bool scrolls, QWidget *parent = nullptr);

    const QStringList &paths() const { return m_paths; }
    // The rows the last paint drew.
    qsizetype paintedRows() const { return m_paintedRows; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateScrollBar();
    void paintRow(QPainter &painter, qsizetype row, double top);

    PanelContext &m_context;
    QStringList m_paths;
    qsizetype m_paintedRows = 0;
};

} // namespace ferrow
