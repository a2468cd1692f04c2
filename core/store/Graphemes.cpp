#include "Graphemes.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace ferrow::Graphemes {

namespace {

// Whether a grapheme boundary lies at a position depends only on the characters up to and
// including the one at that position, so boundaries found strictly inside a window are the
// text's own boundaries; only the window's end needs the text beyond it.
constexpr qsizetype unknown = -1;

qsizetype prefixLengthInWindow(QStringView text, qsizetype window, qsizetype count)
{
    // Never cut a surrogate pair: a lone half would read as a different character.
    if (window < text.size() && text.at(window - 1).isHighSurrogate())
        --window;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), window);
    qsizetype found = 0;
    for (qsizetype position = finder.toNextBoundary(); position > 0; position = finder.toNextBoundary()) {
        if (position == window && window < text.size())
            return unknown;
        if (++found == count)
            return position;
    }
    return window == text.size() ? text.size() : unknown;
}

} // namespace

qsizetype prefixLength(QStringView text, qsizetype count)
{
    if (count <= 0)
        return 0;
    // A cluster is at least one code unit long.
    if (text.size() <= count)
        return text.size();
    for (qsizetype window = std::min(text.size(), 2 * count + 16);; window = std::min(text.size(), 2 * window)) {
        const qsizetype length = prefixLengthInWindow(text, window, count);
        if (length != unknown)
            return length;
    }
}

} // namespace ferrow::Graphemes
