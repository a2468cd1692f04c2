/*
 * Shows a read-only text of any length by laying out one index piece at a time with QTextLayout.
 * It paints from a top position (a piece and a pixel offset into it) down to the viewport's
 * bottom. Laid-out pieces are cached by piece number for the current width and trimmed when the
 * cache grows. The last reachable top is cached too and reset whenever the index, width or height
 * changes. The vertical scroll bar mirrors the position, with a fixed number of bar units per
 * piece. Long texts are indexed in part at once and in full on a worker. The selection is an
 * anchor and a cursor, both offsets into the whole text.
 */
#include "PreviewTextView.h"

#include "PreviewTextAccessibility.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <climits>
#include <cmath>

namespace ferrow {

namespace {

// Laid-out pieces kept beyond the screen, and how far from the top they may lie.
constexpr size_t kKeptPieces = 256;
// When the cache is trimmed, pieces more than this many away from the top piece are dropped.
constexpr qsizetype kKeptReach = 128;
// Scroll bar steps per piece, fewer when there are so many pieces that ints run out.
constexpr int kUnitsPerPiece = 1000;

} // namespace

PreviewTextView::PreviewTextView(const QString &text, Style style, bool scrolls, QWidget *parent)
    : QAbstractScrollArea(parent), m_text(text), m_style(std::move(style)), m_scrolls(scrolls)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::ClickFocus);
    PreviewTextAccessibility::install();
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::IBeamCursor);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // A text up to kIndexInline units long is indexed whole right here, with no worker.
    if (m_text.size() <= kIndexInline) {
        setIndex(PreviewTextIndex::build(m_text));
        return;
    }
    // The first part shows at once; the rest is indexed on a worker, which keeps its own
    // reference to the text, so the view may go while it runs.
    setIndex(PreviewTextIndex::build(m_text, kIndexInline));
    // A non-scrolling view keeps the partial index for good, so it never lays out past the indexed
    // prefix.
    if (!scrolls)
        return; // off-screen, only the top shows
    // The watcher is a member, so the connection ends with the view. When the worker finishes, its
    // complete index replaces the partial one.
    connect(&m_indexing, &QFutureWatcher<PreviewTextIndex>::finished, this,
            [this] { setIndex(m_indexing.result()); });
    m_indexing.setFuture(QtConcurrent::run([text = m_text] { return PreviewTextIndex::build(text); }));
}

PreviewTextView::~PreviewTextView() = default;

void PreviewTextView::setIndex(PreviewTextIndex index)
{
    // A partial index is a prefix of the whole one: the pieces laid out stay valid.
    m_index = std::move(index);
    m_last.reset();
    updateScrollBar();
    viewport()->update();
}

double PreviewTextView::layoutWidth() const
{
    // At least 1, so layout never runs at zero width before the first resize.
    return std::max(1, viewport()->width());
}

double PreviewTextView::lineHeight() const
{
    // As a laid-out line measures it: rounded up.
    return std::ceil(QFontMetricsF(m_style.font).height()) + m_style.lineGap;
}

// Lays out one piece's characters without their line break: each line takes the full width, and
// lines are stacked with lineGap after each. The height is never below 1 pixel.
PreviewTextView::Piece PreviewTextView::layOut(qsizetype index, double width) const
{
    const qsizetype start = m_index.pieceStart(index);
    const qsizetype end = m_index.pieceEnd(m_text, index);
    Piece piece;
    piece.layout = std::make_unique<QTextLayout>(m_text.mid(start, end - start), m_style.font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    piece.layout->setTextOption(option);
    piece.layout->setCacheEnabled(true);
    double y = 0;
    piece.layout->beginLayout();
    for (QTextLine line = piece.layout->createLine(); line.isValid(); line = piece.layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height() + m_style.lineGap;
        ++m_laidOutLines;
    }
    piece.layout->endLayout();
    piece.height = std::max(y, 1.0);
    return piece;
}

const PreviewTextView::Piece &PreviewTextView::piece(qsizetype index) const
{
    // A width change drops every cached layout first, so a cached piece always matches the current
    // width.
    layOutAt(layoutWidth());
    if (const auto found = m_pieces.find(index); found != m_pieces.end())
        return found->second;
    // Trimming runs only before a new piece is added, never while a found piece is returned.
    trimLayouts();
    return m_pieces.emplace(index, layOut(index, layoutWidth())).first->second;
}

void PreviewTextView::layOutAt(double width) const
{
    if (width == m_layoutWidth)
        return;
    m_pieces.clear();
    m_last.reset();
    m_layoutWidth = width;
}

void PreviewTextView::trimLayouts() const
{
    if (m_pieces.size() < kKeptPieces)
        return;
    // For example, with the top at piece 1000 the trim keeps pieces 872 to 1128.
    std::erase_if(m_pieces, [this](const auto &entry) { return std::abs(entry.first - m_top) > kKeptReach; });
}

int PreviewTextView::contentHeight(int width) const
{
    // -1 means no height can be given: the text is longer than kMeasurable or still being indexed.
    // The link view then gives the view all its room.
    if (m_text.size() > kMeasurable || !m_index.complete)
        return -1;
    // Measured at the width the view is about to take: the layouts are kept for its paint.
    layOutAt(width);
    double height = 0;
    for (qsizetype i = 0; i < m_index.count(); ++i) {
        auto found = m_pieces.find(i);
        if (found == m_pieces.end())
            found = m_pieces.emplace(i, layOut(i, std::max(1, width))).first;
        height += found->second.height;
    }
    return int(std::ceil(height));
}

PreviewTextView::Position PreviewTextView::lastPosition() const
{
    // While indexing runs, the furthest top is the start of the last indexed piece, so scrolling
    // stops at the indexed prefix.
    if (!m_index.complete)
        return {m_index.count() - 1, 0};
    if (m_last)
        return *m_last;
    // Up from the end until the pieces fill the screen: a screenful of layout.
    double remaining = viewport()->height();
    Position last;
    // For example, with a 300-pixel viewport and pieces of 100, 150 and 200 from the end,
    // remaining goes 300, then 200, then 50. The 200-pixel piece then holds the top at offset 150.
    // If the whole text is shorter than the screen, last stays at its default, the start.
    for (qsizetype i = m_index.count() - 1; i >= 0; --i) {
        const double height = pieceHeight(i);
        if (height >= remaining) {
            last = {i, height - remaining};
            break;
        }
        remaining -= height;
    }
    m_last = last;
    return last;
}

int PreviewTextView::scrollUnit() const
{
    // Units per piece shrink so the range fits an int. With 3,000,000 pieces the unit is
    // 2147483647 / 3000001 = 715; with few pieces it is 1000.
    return int(std::clamp<qsizetype>(INT_MAX / (m_index.count() + 1), 1, kUnitsPerPiece));
}

void PreviewTextView::updateScrollBar()
{
    // Before its first resize the view has no real width: nothing is laid out for it.
    if (!m_scrolls || !m_sized)
        return;
    const int unit = scrollUnit();
    const auto value = [&](qsizetype piece, double offset) {
        // The piece number times the unit, plus the offset's fraction of that piece's height in
        // units. Piece 3 at offset 25 of 100, with unit 1000, gives 3250.
        return int(piece * unit + std::floor(offset / pieceHeight(piece) * unit));
    };
    const Position last = lastPosition();
    // The flag stops the range and value changes below from coming back through scrollContentsBy
    // and moving the position.
    m_syncingScrollBar = true;
    QScrollBar *bar = verticalScrollBar();
    bar->setRange(0, value(last.piece, last.offset));
    const double screenLines = viewport()->height() / lineHeight();
    // The page step counts one piece per line on screen, clamped between 1 and the number of
    // pieces. An arrow step is a quarter piece.
    bar->setPageStep(int(std::clamp<qsizetype>(qsizetype(screenLines), 1, m_index.count())) * unit);
    bar->setSingleStep(std::max(1, unit / 4));
    bar->setValue(value(m_top, m_topOffset));
    m_syncingScrollBar = false;
}

void PreviewTextView::scrollContentsBy(int, int)
{
    if (m_syncingScrollBar)
        return;
    // The user moved the bar: its value names a piece and a fraction of it.
    const int unit = scrollUnit();
    const int value = verticalScrollBar()->value();
    // Value 3250 with unit 1000 gives piece 3, and a quarter of that piece's height as the offset.
    // The piece is capped at the last one.
    const qsizetype top = std::min<qsizetype>(value / unit, m_index.count() - 1);
    setPosition({top, double(value - top * unit) / unit * pieceHeight(top)});
}

void PreviewTextView::setPosition(Position position)
{
    const Position last = lastPosition();
    // A position past the last reachable top is pulled back to it, and a negative piece goes to
    // the start. A negative offset becomes 0 below.
    if (position.piece > last.piece || (position.piece == last.piece && position.offset > last.offset))
        position = last;
    if (position.piece < 0)
        position = {};
    m_top = position.piece;
    m_topOffset = std::max(0.0, position.offset);
    updateScrollBar();
    viewport()->update();
}

void PreviewTextView::scrollByPixels(double pixels)
{
    // The offset is carried across piece boundaries in both directions. For example, top {5, 10}
    // scrolled by -30 becomes piece 4 at its height minus 20. Overshoot at either end is left for
    // setPosition to clamp.
    Position position{m_top, m_topOffset + pixels};
    while (position.offset < 0 && position.piece > 0) {
        --position.piece;
        position.offset += pieceHeight(position.piece);
    }
    while (position.piece < m_index.count() - 1 && position.offset >= pieceHeight(position.piece)) {
        position.offset -= pieceHeight(position.piece);
        ++position.piece;
    }
    setPosition(position);
}

void PreviewTextView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    m_sized = true;
    // A new width lays the pieces out again as they are next shown; a new height moves the end.
    m_last.reset();
    // Reapplying the position keeps the top at or before the new last position, and it updates the
    // scroll bar for the new size.
    setPosition({m_top, m_topOffset});
}

void PreviewTextView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    // The anchor may lie after the cursor when dragging upwards, so the range is ordered here.
    const qsizetype selectionStart = std::min(m_anchor, m_cursor);
    const qsizetype selectionEnd = std::max(m_anchor, m_cursor);
    QTextCharFormat selected;
    selected.setBackground(m_style.selection);
    // When the style's selected-text colour is invalid, the palette's highlighted-text colour is
    // used.
    selected.setForeground(m_style.selectedText.isValid() ? m_style.selectedText
                                                          : palette().color(QPalette::HighlightedText));
    double y = -m_topOffset;
    // Painting stops at the first piece that starts below the viewport.
    for (qsizetype i = m_top; i < m_index.count() && y < viewport()->height(); ++i) {
        const Piece &shown = piece(i);
        const qsizetype start = m_index.pieceStart(i);
        // The selection is cut to this piece's laid-out text, which excludes its line break. For
        // example, selection 100..5000 over a piece starting at 2048 with 2000 characters
        // highlights 0..2000.
        const qsizetype from = std::max(selectionStart, start) - start;
        const qsizetype to = std::min(selectionEnd, start + shown.layout->text().size()) - start;
        QList<QTextLayout::FormatRange> selections;
        if (to > from)
            selections.append({int(from), int(to - from), selected});
        painter.setPen(m_style.text);
        shown.layout->draw(&painter, QPointF(0, y), selections);
        y += shown.height;
    }
}

// Walks the pieces from the top until one reaches below the point; a point below all of them falls
// in the last piece. Within the piece it takes the first line whose bottom, gap included, lies
// below the point, else the last line. xToCursor then gives the column.
qsizetype PreviewTextView::offsetAt(QPointF point)
{
    double y = -m_topOffset;
    for (qsizetype i = m_top; i < m_index.count(); ++i) {
        const Piece &under = piece(i);
        if (point.y() < y + under.height || i == m_index.count() - 1) {
            const double local = point.y() - y;
            const QTextLayout &layout = *under.layout;
            QTextLine line = layout.lineAt(layout.lineCount() - 1);
            for (int l = 0; l < layout.lineCount(); ++l) {
                if (local < layout.lineAt(l).y() + layout.lineAt(l).height() + m_style.lineGap) {
                    line = layout.lineAt(l);
                    break;
                }
            }
            return m_index.pieceStart(i) + line.xToCursor(point.x());
        }
        y += under.height;
    }
    // Reached only when no piece lies at or after the top; it returns the end of the indexed text.
    return m_index.end;
}

void PreviewTextView::selectAll()
{
    setSelection(0, m_text.size());
}

void PreviewTextView::setSelection(qsizetype anchor, qsizetype position)
{
    // Both ends are clamped into the text, so callers may pass any offsets.
    m_anchor = std::clamp<qsizetype>(anchor, 0, m_text.size());
    m_cursor = std::clamp<qsizetype>(position, 0, m_text.size());
    viewport()->update();
}

QString PreviewTextView::selectedText() const
{
    const qsizetype start = std::min(m_anchor, m_cursor);
    return m_text.mid(start, std::max(m_anchor, m_cursor) - start);
}

void PreviewTextView::copy() const
{
    // An empty selection leaves the clipboard as it was.
    if (m_anchor != m_cursor)
        QApplication::clipboard()->setText(selectedText());
}

void PreviewTextView::wheelEvent(QWheelEvent *event)
{
    if (!m_scrolls)
        return QAbstractScrollArea::wheelEvent(event);
    // Pixel deltas, as trackpads send them, are used as they are. Otherwise each 120 units of
    // angle is one notch of wheelScrollLines lines: with 3 lines of 18 pixels, one notch up
    // scrolls 54 pixels up.
    const double pixels = event->pixelDelta().isNull()
                              ? -event->angleDelta().y() / 120.0 * QApplication::wheelScrollLines() * lineHeight()
                              : -event->pixelDelta().y();
    scrollByPixels(pixels);
    event->accept();
}

void PreviewTextView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copy();
        // Copy and Select All work even when the view does not scroll.
        return event->accept();
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return event->accept();
    }
    if (!m_scrolls)
        return QAbstractScrollArea::keyPressEvent(event);
    // A page is the viewport's height less one line, and never less than one line, so a line stays
    // in view across a page move.
    const double page = std::max(lineHeight(), viewport()->height() - lineHeight());
    switch (event->key()) {
    case Qt::Key_Up: scrollByPixels(-lineHeight()); break;
    case Qt::Key_Down: scrollByPixels(lineHeight()); break;
    case Qt::Key_PageUp: scrollByPixels(-page); break;
    case Qt::Key_PageDown: scrollByPixels(page); break;
    case Qt::Key_Home: setPosition({}); break;
    case Qt::Key_End: setPosition(lastPosition()); break;
    default: return QAbstractScrollArea::keyPressEvent(event);
    }
    event->accept();
}

void PreviewTextView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    const qsizetype at = offsetAt(event->position());
    // Shift-click keeps the existing anchor and extends the selection to the click.
    setSelection(event->modifiers().testFlag(Qt::ShiftModifier) ? m_anchor : at, at);
    m_selecting = true;
    event->accept();
}

void PreviewTextView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_selecting)
        return QAbstractScrollArea::mouseMoveEvent(event);
    // Dragging past an edge scrolls that way.
    QPointF point = event->position();
    // Each move event past the top or bottom edge scrolls one line. The point is then clamped
    // inside the viewport, so offsetAt lands on visible text.
    if (m_scrolls && point.y() < 0)
        scrollByPixels(-lineHeight());
    else if (m_scrolls && point.y() > viewport()->height())
        scrollByPixels(lineHeight());
    point.setY(std::clamp<double>(point.y(), 0, viewport()->height() - 1));
    setSelection(m_anchor, offsetAt(point));
    event->accept();
}

void PreviewTextView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_selecting)
        return QAbstractScrollArea::mouseReleaseEvent(event);
    m_selecting = false;
    QClipboard *clipboard = QApplication::clipboard();
    // On platforms with a primary selection, a finished drag also puts the selected text there.
    if (clipboard->supportsSelection() && m_anchor != m_cursor)
        clipboard->setText(selectedText(), QClipboard::Selection);
    event->accept();
}

void PreviewTextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mouseDoubleClickEvent(event);
    // The word under the pointer, within its piece.
    const qsizetype at = offsetAt(event->position());
    // The word is searched only within the piece holding the click, up to the piece's end before
    // its line break.
    const qsizetype piece = m_index.pieceAt(at);
    const qsizetype first = m_index.pieceStart(piece);
    const qsizetype last = m_index.pieceEnd(m_text, piece);
    const auto inWord = [&](qsizetype i) { return m_text[i].isLetterOrNumber() || m_text[i].isMark() || m_text[i].isSurrogate(); };
    qsizetype start = at;
    qsizetype end = at;
    while (start > first && inWord(start - 1))
        --start;
    // Letters, digits, marks and surrogates count as word characters. A click on anything else
    // leaves an empty selection at the click.
    while (end < last && inWord(end))
        ++end;
    setSelection(start, end);
    event->accept();
}

void PreviewTextView::contextMenuEvent(QContextMenuEvent *event)
{
    // The read-only text's usual menu.
    QMenu menu(this);
    QAction *copyAction = menu.addAction(QStringLiteral("Copy"), this, &PreviewTextView::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    // Copy is disabled while the selection is empty. exec blocks until the menu closes.
    copyAction->setEnabled(m_anchor != m_cursor);
    menu.addAction(QStringLiteral("Select All"), this, &PreviewTextView::selectAll)->setShortcut(QKeySequence::SelectAll);
    menu.exec(event->globalPos());
    event->accept();
}

} // namespace ferrow
