#include "CondensedText.h"

#include "support/GraphemeBreaks.h"

#include <QChar>

#include <algorithm>

namespace ferrow {

namespace {

// A run this long or shorter is kept whole; a longer one keeps this many marks at each end.
constexpr qsizetype longRun = 32;
constexpr qsizetype keptAtEachEnd = 8;

char32_t codePointAt(QStringView text, qsizetype position)
{
    const QChar c = text[position];
    if (c.isHighSurrogate() && position + 1 < text.size() && text[position + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(c, text[position + 1]);
    return c.unicode();
}

qsizetype width(char32_t codePoint)
{
    return codePoint > 0xFFFF ? 2 : 1;
}

// Asked of the segmenter's own tables, so a run condensed here is one it keeps together.
bool isMark(char32_t codePoint)
{
    // The combining diacritical marks, the usual ones, without a table lookup.
    if (codePoint >= 0x0300 && codePoint <= 0x036F)
        return true;
    if (codePoint < 0x0300)
        return false;
    return GraphemeBreaks::extendsCluster(codePoint);
}

} // namespace

CondensedText::CondensedText(QStringView text)
    : m_text(text)
{
}

QStringView CondensedText::view() const noexcept
{
    return m_condensing ? QStringView(m_out) : m_text.left(m_read);
}

void CondensedText::extendTo(qsizetype size)
{
    const char16_t *const units = m_text.utf16();
    while (view().size() < size && m_read < m_text.size()) {
        if (!m_condensing && units[m_read] < 0x0300) {
            // Nothing to copy yet, and no mark below U+0300: step over such text at once.
            const qsizetype limit = std::min(size, m_text.size());
            while (m_read < limit && units[m_read] < 0x0300)
                ++m_read;
            continue;
        }
        const auto [end, marks] = runAt(m_read);
        if (marks == 0) {
            const qsizetype next = m_read + width(codePointAt(m_text, m_read));
            copy(m_read, next);
            m_read = next;
        } else if (marks <= longRun) {
            copy(m_read, end);
            m_read = end;
        } else {
            condenseRun(m_read, end);
            m_read = end;
        }
    }
}

// The end of the run of marks at `from` and how many marks it holds (none: `from`, 0).
std::pair<qsizetype, qsizetype> CondensedText::runAt(qsizetype from) const
{
    const char16_t *const units = m_text.utf16();
    qsizetype position = from;
    qsizetype marks = 0;
    // Marks repeat: a unit equal to the previous mark is known to be one. None before the
    // first mark and after a mark outside the BMP, whose halves are no marks on their own.
    constexpr int none = -1;
    int previous = none;
    while (position < m_text.size()) {
        if (units[position] == previous) {
            ++position;
            ++marks;
            continue;
        }
        const char32_t codePoint = codePointAt(m_text, position);
        if (!isMark(codePoint))
            break;
        previous = codePoint > 0xFFFF ? none : units[position];
        position += width(codePoint);
        ++marks;
    }
    return {position, marks};
}

void CondensedText::copy(qsizetype from, qsizetype to)
{
    if (!m_condensing)
        return; // the view is the text itself up to m_read
    const bool continues = m_spans.back().originalStart >= 0
        && m_spans.back().originalStart + (m_out.size() - m_spans.back().condensedStart) == from;
    if (!continues)
        m_spans.push_back({m_out.size(), from});
    m_out.append(m_text.sliced(from, to - from));
}

// Keeps the run's first and last marks and, between them, one of each kind of mark it held.
void CondensedText::condenseRun(qsizetype from, qsizetype to)
{
    if (!m_condensing) {
        m_condensing = true;
        m_out = m_text.left(from).toString();
        m_spans.push_back({0, 0});
    }
    qsizetype headEnd = from;
    for (qsizetype i = 0; i < keptAtEachEnd; ++i)
        headEnd += width(codePointAt(m_text, headEnd));
    qsizetype tailStart = to;
    for (qsizetype i = 0; i < keptAtEachEnd; ++i)
        tailStart -= m_text[tailStart - 1].isLowSurrogate() && m_text[tailStart - 2].isHighSurrogate() ? 2 : 1;
    copy(from, headEnd);
    m_spans.push_back({m_out.size(), -1});
    for (const char32_t codePoint : distinctMarks(headEnd, tailStart))
        m_out.append(QString::fromUcs4(&codePoint, 1));
    copy(tailStart, to);
}

std::vector<char32_t> CondensedText::distinctMarks(qsizetype from, qsizetype to)
{
    if (m_seen.empty())
        m_seen.resize(0x110000);
    std::vector<char32_t> distinct;
    char32_t previous = 0;
    for (qsizetype position = from; position < to;) {
        const char32_t codePoint = codePointAt(m_text, position);
        if (codePoint != previous && !m_seen[codePoint]) {
            m_seen[codePoint] = true;
            distinct.push_back(codePoint);
        }
        previous = codePoint;
        position += width(codePoint);
    }
    for (const char32_t codePoint : distinct)
        m_seen[codePoint] = false;
    return distinct;
}

qsizetype CondensedText::originalPosition(qsizetype condensed) const
{
    if (!m_condensing)
        return condensed;
    // The last span starting at or before the position; a boundary at a middle's end is
    // the start of the tail that follows it.
    const auto after = std::upper_bound(m_spans.begin(), m_spans.end(), condensed,
                                        [](qsizetype position, const Span &span) { return position < span.condensedStart; });
    const Span &span = *(after - 1);
    if (span.originalStart < 0)
        return -1; // inside a run: never a boundary
    return span.originalStart + (condensed - span.condensedStart);
}

} // namespace ferrow
