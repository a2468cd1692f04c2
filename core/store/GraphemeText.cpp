#include "GraphemeText.h"

#include "support/GraphemeBreaks.h"

#include <algorithm>

namespace ferrow {

GraphemeText::GraphemeText(QStringView text)
    : m_text(text)
    , m_condensed(text)
    , m_window(0)
{
}

qsizetype GraphemeText::prefixLength(qsizetype count)
{
    if (count <= 0)
        return 0;
    // A cluster is at least one code unit long.
    if (m_text.size() <= count)
        return m_text.size();
    const qsizetype end = condensedPrefixLength(count);
    return end < 0 ? m_text.size() : m_condensed.originalPosition(end);
}

QStringView GraphemeText::condensedPrefix(qsizetype count)
{
    if (count <= 0)
        return {};
    const qsizetype end = condensedPrefixLength(count);
    return end < 0 ? m_condensed.view() : m_condensed.view().left(end);
}

qsizetype GraphemeText::boundaryAtOrBefore(qsizetype position)
{
    if (position >= m_text.size())
        return m_text.size();
    while (!m_complete && (m_boundaries.empty() || m_condensed.originalPosition(m_boundaries.back()) <= position))
        condensedPrefixLength(2 * qsizetype(m_boundaries.size()) + 16);
    // Boundaries never lie inside a left-out middle, so each has a position in the text.
    const auto after = std::upper_bound(m_boundaries.begin(), m_boundaries.end(), position,
                                        [this](qsizetype wanted, qsizetype boundary) {
                                            return wanted < m_condensed.originalPosition(boundary);
                                        });
    return after == m_boundaries.begin() ? 0 : m_condensed.originalPosition(*(after - 1));
}

// -1 when the text has fewer clusters (then all of it is condensed).
qsizetype GraphemeText::condensedPrefixLength(qsizetype count)
{
    while (qsizetype(m_boundaries.size()) < count && !m_complete) {
        if (!segmentFurther(count - qsizetype(m_boundaries.size())))
            m_window *= 4; // one cluster fills the window: look further (each look starts over)
    }
    if (qsizetype(m_boundaries.size()) < count) {
        m_condensed.extendTo(m_text.size() + 1);
        return -1;
    }
    return m_boundaries[std::size_t(count - 1)];
}

// Segments a window that starts at the last boundary found: segmentation after a boundary
// does not depend on the text before it, and a boundary inside the window does not depend
// on the text after it. Only the window's end needs the text beyond, so it counts only
// where the text ends. Returns whether a boundary was found.
bool GraphemeText::segmentFurther(qsizetype wanted)
{
    const qsizetype start = m_boundaries.empty() ? 0 : m_boundaries.back();
    m_window = std::max(m_window, 2 * wanted + 16);
    m_condensed.extendTo(start + m_window);
    const QStringView rest = m_condensed.view().sliced(start);
    qsizetype window = std::min(m_window, rest.size());
    const bool toTheEnd = m_condensed.isComplete() && window == rest.size();
    // Never cut a surrogate pair: a lone half would read as a different character.
    if (!toTheEnd && rest.at(window - 1).isHighSurrogate())
        --window;
    const std::size_t known = m_boundaries.size();
    if (segmentLatin(rest.left(window), start) == window) {
        if (toTheEnd && window > 0)
            m_boundaries.push_back(start + window);
    } else {
        const qsizetype from = m_boundaries.size() > known ? m_boundaries.back() - start : 0;
        GraphemeBreaks breaks(rest.sliced(from, window - from));
        for (qsizetype position = breaks.next(); position > 0; position = breaks.next()) {
            if (from + position == window && !toTheEnd)
                break;
            m_boundaries.push_back(start + from + position);
        }
    }
    m_complete = toTheEnd;
    const bool found = m_boundaries.size() > known;
    if (found)
        m_window = 0; // sized afresh by the next question
    return found;
}

// Up to U+036F (Latin letters and the combining diacritical marks) only three rules apply:
// CR LF stays together, a mark joins what precedes it, and a control character stands alone.
// No joiner, spacing mark, jamo, prepended character or regional indicator lies there, so
// such text needs no lookup and is segmented several times faster than by ICU. Records the
// boundaries inside `window`'s leading run of such text and returns the run's length.
qsizetype GraphemeText::segmentLatin(QStringView window, qsizetype start)
{
    const auto isControl = [](char16_t unit) { return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F) || unit == 0xAD; };
    qsizetype i = 0;
    for (; i < window.size() && window[i].unicode() <= 0x036F; ++i) {
        if (i == 0)
            continue;
        const char16_t before = window[i - 1].unicode();
        const char16_t after = window[i].unicode();
        const bool joined = after >= 0x0300 ? !isControl(before) : before == u'\r' && after == u'\n';
        if (!joined)
            m_boundaries.push_back(start + i);
    }
    return i;
}

} // namespace ferrow
