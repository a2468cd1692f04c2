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
