#include "PreviewTextIndex.h"

#include "support/GraphemeBreaks.h"

#include <algorithm>
#include <vector>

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
    // The window's cluster boundaries after its start, its end included.
    std::vector<qsizetype> boundaries;
    GraphemeBreaks breaks(text.sliced(start, windowEnd - start));
    for (qsizetype boundary = breaks.next(); boundary >= 0; boundary = breaks.next())
        boundaries.push_back(start + boundary);
    const auto atBoundary = [&](qsizetype position) {
        return std::binary_search(boundaries.begin(), boundaries.end(), position);
    };
    for (qsizetype i = limit - 1; i > std::max(start, limit - kSpaceSearch); --i) {
        if (text[i].isSpace() && atBoundary(i + 1))
            return i + 1;
    }
    // The last boundary at or before the limit; for one cluster longer than a piece, where
    // it ends.
    const auto after = std::upper_bound(boundaries.begin(), boundaries.end(), limit);
    return after != boundaries.begin() ? *(after - 1) : *after;
}

// The length of the line break at `position`: 1 for LF, 2 for CR LF, 0 for none.
qsizetype lineBreakLength(QStringView text, qsizetype position)
{
    if (position < text.size() && text[position] == u'\n')
        return 1;
    if (position + 1 < text.size() && text[position] == u'\r' && text[position + 1] == u'\n')
        return 2;
    return 0;
}

// Where the line starting at `start` ends, its break included, when its characters fit one
// piece and a break ends it; -1 otherwise.
qsizetype fittingLineEnd(QStringView text, qsizetype start)
{
    // A line of exactly the limit keeps its break, CR LF included.
    const qsizetype reach = std::min(text.size(), start + PreviewTextIndex::kPieceLimit + 2);
    const qsizetype lineFeed = text.sliced(start, reach - start).indexOf(u'\n');
    if (lineFeed < 0)
        return -1;
    const qsizetype characters = lineFeed > 0 && text[start + lineFeed - 1] == u'\r' ? lineFeed - 1 : lineFeed;
    return characters <= PreviewTextIndex::kPieceLimit ? start + lineFeed + 1 : -1;
}

} // namespace

PreviewTextIndex PreviewTextIndex::build(QStringView text, qsizetype until)
{
    PreviewTextIndex index;
    qsizetype position = 0;
    while (true) {
        index.starts.push_back(position);
        if (const qsizetype lineEnd = fittingLineEnd(text, position); lineEnd >= 0) {
            position = lineEnd;
        } else if (text.size() - position <= kPieceLimit) {
            break; // the last line fits one piece
        } else {
            const qsizetype cutAt = cut(text, position, position + kPieceLimit);
            // A cut on the text's end leaves nothing to show after it, and a cut right
            // before a line break (past a cluster longer than a piece) gives the break to
            // the piece it ends: neither makes an empty piece.
            if (cutAt == text.size())
                break;
            position = cutAt + lineBreakLength(text, cutAt);
        }
        if (until >= 0 && position >= until && position < text.size()) {
            index.end = position;
            return index;
        }
    }
    index.end = text.size();
    index.complete = true;
    return index;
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
