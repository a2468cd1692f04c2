#pragma once

#include "PreviewTextIndex.h"

#include <QAbstractScrollArea>
#include <QFutureWatcher>

#include <algorithm>
#include <map>
#include <memory>

class QTextLayout;

namespace ferrow {

// Read-only text of any length that the user can scroll, select and copy. It lays out only
// the pieces (lines, long lines cut, see PreviewTextIndex) that are on screen, so opening,
// resizing or scrolling a text of ten million characters costs a screenful of layout. The
// index of a long text is built on a worker; until it arrives the first part, indexed at
// once, shows. Copying gives the exact text selected.
class PreviewTextView : public QAbstractScrollArea {
    Q_OBJECT

public:
    struct Style {
        QFont font;
        double lineGap = 0; // extra space between lines
        QColor text;
        QColor selection;
        QColor selectedText; // the system's highlighted text when invalid
    };

    // Texts longer than this are indexed on a worker, past this prefix.
    static constexpr qsizetype kIndexInline = 16 * 1024;

    // `scrolls` false: clipped to its frame without scroll bars (the off-screen render).
    PreviewTextView(const QString &text, Style style, bool scrolls, QWidget *parent = nullptr);
    ~PreviewTextView() override;

    const QString &text() const { return m_text; }
    // Where the pieces start: the whole text's once indexed, a prefix of it until then.
    const PreviewTextIndex &index() const { return m_index; }
    bool isIndexed() const { return m_index.complete; }
    qsizetype pieceCount() const { return m_index.count(); }

    void selectAll();
    void setSelection(qsizetype anchor, qsizetype position);
    QString selectedText() const;
    // The selected offsets, in order; empty (start == end) without a selection.
    std::pair<qsizetype, qsizetype> selectionRange() const { return std::minmax(m_anchor, m_cursor); }
    qsizetype cursorPosition() const { return m_cursor; }
    void copy() const;

    // Lines laid out since the view was made or the count was reset: how much layout work
    // the view has done.
    qsizetype laidOutLines() const { return m_laidOutLines; }
    void resetLaidOutLines() { m_laidOutLines = 0; }
    // The first piece on screen.
    qsizetype topPiece() const { return m_top; }
    // The text offset under a point of the viewport.
    qsizetype offsetAt(QPointF point);

    // Height of the whole text at `width`, or -1 for a text too long to measure whole, so a
    // short text can size its frame to itself.
    static constexpr qsizetype kMeasurable = 8192;
    int contentHeight(int width) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    struct Piece {
        std::unique_ptr<QTextLayout> layout;
        double height = 0;
    };
    struct Position {
        qsizetype piece = 0;
        double offset = 0; // pixels from the piece's top to the view's top
    };

    void setIndex(PreviewTextIndex index);
    const Piece &piece(qsizetype index) const;
    Piece layOut(qsizetype index, double width) const;
    double pieceHeight(qsizetype index) const { return piece(index).height; }
    double lineHeight() const;
    double layoutWidth() const;
    // Layouts hold for one width: another drops them all.
    void layOutAt(double width) const;
    void trimLayouts() const;
    // Scrolls by `pixels` (down when positive), within the text.
    void scrollByPixels(double pixels);
    void setPosition(Position position);
    Position lastPosition() const;
    void updateScrollBar();
    int scrollUnit() const;

    QString m_text;
    Style m_style;
    bool m_scrolls;
    PreviewTextIndex m_index;
    QFutureWatcher<PreviewTextIndex> m_indexing;
    mutable std::map<qsizetype, Piece> m_pieces;
    mutable std::optional<Position> m_last;
    mutable double m_layoutWidth = 0;
    mutable qsizetype m_laidOutLines = 0;
    qsizetype m_top = 0;
    double m_topOffset = 0;
    qsizetype m_anchor = 0;
    qsizetype m_cursor = 0;
    bool m_selecting = false;
    bool m_syncingScrollBar = false;
    bool m_sized = false;
};

} // namespace ferrow
