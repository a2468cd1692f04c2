#include "PreviewTextIndex.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace ferrow {

namespace {

// How far back from the limit a cut looks for a space, and how much text after the limit
// the boundary search sees (a cluster longer than that is cut like any other).
constexpr qsizetype kSpaceSearch = 256;
constexpr qsizetype kLookAhead = 64;

// Where a line longer than the limit is cut: `start` is a boundary, `limit` lies inside the text.
qsizetype cut(QStringView text, qsizetype start, qsizetype limit)
{
    const qsizetype windowEnd = std::min(text.size(), limit + kLookAhead);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data() + start, windowEnd - start);
    const auto atBoundary = [&](qsizetype position) {
        finder.setPosition(position - start);
        return finder.isAtBoundary();
    };
    for (qsizetype i = limit - 1; i > std::max(start, limit - kSpaceSearch); --i) {
        if (text[i].isSpace() && atBoundary(i + 1))
            return i + 1;
    }
    finder.setPosition(limit - start);
    if (finder.isAtBoundary())
        return limit;
    const qsizetype before = finder.toPreviousBoundary();
    if (before > 0)
        return start + before;
    // One cluster longer than a piece: it ends where it ends.
    finder.setPosition(limit - start);
    const qsizetype after = finder.toNextBoundary();
    return after > 0 ? start + after : windowEnd;
}

} // namespace

PreviewTextIndex PreviewTextIndex::build(QStringView text, qsizetype until)
{
    PreviewTextIndex index;
    qsizetype position = 0;
    while (true) {
        index.starts.push_back(position);
        // A line of exactly the limit keeps its line break.
        const qsizetype reach = std::min(text.size(), position + kPieceLimit + 1);
        const qsizetype lineFeed = text.mid(position, reach - position).indexOf(u'\n');
        if (lineFeed >= 0) {
            position += lineFeed + 1;
        } else if (reach == text.size()) {
            index.end = text.size();
            index.complete = true;
            return index;
        } else {
            position = cut(text, position, position + kPieceLimit);
        }
        if (until >= 0 && position >= until && position < text.size()) {
            index.end = position;
            return index;
        }
    }
}

qsizetype PreviewTextIndex::pieceEnd(QStringView text, qsizetype piece) const
{
    const qsizetype next = piece + 1 < count() ? starts[size_t(piece + 1)] : end;
    qsizetype last = next;
    if (last > starts[size_t(piece)] && text[last - 1] == u'\n') {
        --last;
        if (last > starts[size_t(piece)] && text[last - 1] == u'\r')
            --last;
    }
    return last;
}

qsizetype PreviewTextIndex::pieceAt(qsizetype position) const
{
    const auto after = std::upper_bound(starts.begin(), starts.end(), position);
    return std::max<qsizetype>(0, qsizetype(after - starts.begin()) - 1);
}

} // namespace ferrow
