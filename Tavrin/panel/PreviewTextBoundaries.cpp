#include "PreviewTextBoundaries.h"

#include <QAccessibleTextInterface>

#include <algorithm>

namespace ferrow::PreviewTextBoundaries {

namespace {

// Where a piece lies, its line break included.
struct Span {
    qsizetype start = 0;
    qsizetype end = 0;
};

Span pieceOf(const PreviewTextIndex &index, qsizetype offset)
{
    const qsizetype piece = index.pieceAt(offset);
    return {index.pieceStart(piece), piece + 1 < index.count() ? index.pieceStart(piece + 1) : index.end};
}

// The pieces around one offset: the piece holding it and the pieces either side. While the
// view's index is still a prefix (its worker indexes the rest), the pieces past it are cut
// afresh from a few pieces before the offset, so no question waits for the whole index: they
// are cut as the index cuts, though their ends may differ from its.
struct Neighbourhood {
    static constexpr qsizetype kRestart = 4 * PreviewTextIndex::kPieceLimit;
    // Past one piece, any piece holding an offset ends within this (a piece holds at most the
    // limit, the boundary search's look-ahead and a line break).
    static constexpr qsizetype kReach = 2 * PreviewTextIndex::kPieceLimit;

    Neighbourhood(QStringView text, const PreviewTextIndex &index, qsizetype offset) : index(index)
    {
        if (index.complete || offset + kReach < index.end)
            return;
        from = std::max(index.end, offset - kRestart);
        local = PreviewTextIndex::build(text.sliced(from), offset - from + kReach);
    }

    Span around(qsizetype offset) const
    {
        if (index.complete || offset < index.end)
            return pieceOf(index, offset);
        const Span span = pieceOf(local, offset - from);
        return {from + span.start, from + span.end};
    }

    const PreviewTextIndex &index;
    PreviewTextIndex local;
    qsizetype from = 0;
};

Answer lineAnswer(const QString &text, Span span)
{
    return {text.mid(span.start, span.end - span.start), int(span.start), int(span.end)};
}

// A stretch of the text read by Qt's own character, word and sentence rules in place of
// the whole, which those rules would copy and segment on every question.
class Stretch : public QAccessibleTextInterface {
public:
    explicit Stretch(QString text) : m_text(std::move(text)) {}

    QString text(int startOffset, int endOffset) const override
    {
        return m_text.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(m_text.size()); }

    // The boundary rules ask nothing else.
    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        return {};
    }

private:
    QString m_text;
};

Answer stretchAnswer(const QString &text, const Neighbourhood &pieces, int offset, QAccessible::TextBoundaryType type,
                     Side side)
{
    const Span here = pieces.around(offset);
    const qsizetype from = here.start > 0 ? pieces.around(here.start - 1).start : 0;
    const qsizetype to = here.end < text.size() ? pieces.around(here.end).end : here.end;
    const Stretch stretch(text.mid(from, to - from));
    const int local = int(offset - from);
    Answer answer;
    switch (side) {
    case Side::before: answer.text = stretch.textBeforeOffset(local, type, &answer.start, &answer.end); break;
    case Side::at: answer.text = stretch.textAtOffset(local, type, &answer.start, &answer.end); break;
    case Side::after: answer.text = stretch.textAfterOffset(local, type, &answer.start, &answer.end); break;
    }
    if (answer.start >= 0) {
        answer.start += int(from);
        answer.end += int(from);
    }
    return answer;
}

} // namespace

Answer find(const QString &text, const PreviewTextIndex &index, int offset, QAccessible::TextBoundaryType type,
            Side side)
{
    if (offset == -1)
        offset = int(text.size());
    if (text.isEmpty() || offset < 0 || offset > text.size())
        return {};
    if (type == QAccessible::NoBoundary) // the whole text, shared rather than copied
        return side == Side::at ? Answer{text, 0, int(text.size())} : Answer{};
    const Neighbourhood pieces(text, index, offset);
    if (type != QAccessible::LineBoundary && type != QAccessible::ParagraphBoundary)
        return stretchAnswer(text, pieces, offset, type, side);
    const Span here = pieces.around(offset);
    switch (side) {
    case Side::before: return here.start > 0 ? lineAnswer(text, pieces.around(here.start - 1)) : Answer{};
    case Side::at: return lineAnswer(text, here);
    case Side::after: return here.end < text.size() ? lineAnswer(text, pieces.around(here.end)) : Answer{};
    }
    return {};
}

} // namespace ferrow::PreviewTextBoundaries
