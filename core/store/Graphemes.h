#pragma once

#include "GraphemeText.h"

#include <QStringView>

namespace ferrow {

// Lengths as the user sees them: extended grapheme clusters, not code units.
// Only the part of a text that a question needs is segmented, so asking whether a
// megabyte of text has more than 64 characters costs about 64 characters of work.
// Several questions about one text: ask one GraphemeText.
namespace Graphemes {

// Code-unit length of the first `count` grapheme clusters (the whole text when it has fewer).
inline qsizetype prefixLength(QStringView text, qsizetype count)
{
    return GraphemeText(text).prefixLength(count);
}

inline QStringView prefix(QStringView text, qsizetype count)
{
    return text.left(prefixLength(text, count));
}

inline bool hasMoreThan(QStringView text, qsizetype count)
{
    return prefixLength(text, count) < text.size();
}

} // namespace Graphemes

} // namespace ferrow
