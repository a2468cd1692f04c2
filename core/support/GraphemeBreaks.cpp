#include "GraphemeBreaks.h"

#include <QtGlobal>

#include <unicode/ubrk.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

namespace ferrow {

namespace {

// Opening an iterator costs a few microseconds, setting a text a tenth of that: each thread
// keeps one spare iterator for the next text.
struct SpareIterator {
    UBreakIterator *iterator = nullptr;
    ~SpareIterator()
    {
        if (iterator)
            ubrk_close(iterator);
    }
};

thread_local SpareIterator spare;

UBreakIterator *takeIterator()
{
    if (spare.iterator)
        return std::exchange(spare.iterator, nullptr);
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator *iterator = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    if (U_FAILURE(status))
        qFatal("Cannot segment text: ICU's character rules are missing (%s)", u_errorName(status));
    return iterator;
}

void giveBack(UBreakIterator *iterator)
{
    if (spare.iterator)
        ubrk_close(iterator);
    else
        spare.iterator = iterator;
}

} // namespace

GraphemeBreaks::GraphemeBreaks(QStringView text)
    : m_iterator(takeIterator())
{
    // ICU counts in 32 bits; no text we keep comes near (clips stop at 16 MiB).
    const auto length = int32_t(std::min<qsizetype>(text.size(), std::numeric_limits<int32_t>::max()));
    UErrorCode status = U_ZERO_ERROR;
    ubrk_setText(m_iterator, text.utf16(), length, &status);
    Q_ASSERT(U_SUCCESS(status));
}

GraphemeBreaks::~GraphemeBreaks()
{
    // The iterator must not point into a text that may be freed before its next use.
    UErrorCode status = U_ZERO_ERROR;
    ubrk_setText(m_iterator, u"", 0, &status);
    giveBack(m_iterator);
}

qsizetype GraphemeBreaks::next()
{
    const int32_t position = ubrk_next(m_iterator);
    return position == UBRK_DONE ? -1 : position;
}

qsizetype GraphemeBreaks::count(QStringView text)
{
    GraphemeBreaks breaks(text);
    qsizetype count = 0;
    while (breaks.next() > 0)
        ++count;
    return count;
}

bool GraphemeBreaks::extendsCluster(char32_t codePoint)
{
    switch (u_getIntPropertyValue(UChar32(codePoint), UCHAR_GRAPHEME_CLUSTER_BREAK)) {
    case U_GCB_EXTEND:
    case U_GCB_SPACING_MARK:
    case U_GCB_ZWJ:
        return true;
    default:
        return false;
    }
}

} // namespace ferrow
