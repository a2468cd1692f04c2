#pragma once

#include "GraphemeText.h"

#include <QStringView>

namespace ferrow {

// Excerpts measured as the user sees them: extended grapheme clusters, not code units, and
// bounded in code units as well. Only the part of a text an excerpt can hold is read, so an
// excerpt of a megabyte of text costs what one of its length does. Counting questions
// (has a text more than n characters?) go to GraphemeText.
namespace Graphemes {

// The most code units a character takes in an excerpt. Real characters stay well below (the
// longest emoji sequences take 15); a cluster of megabytes (spacing marks, Hangul jamo,
// emoji joined without end) is cut at this, never at its own end.
inline constexpr qsizetype maxUnitsPerCharacter = 16;

// Code-unit length of the first `count` clusters when that is at most `maxUnits`; otherwise
// the last boundary within `maxUnits`, or, when the first cluster alone is longer, `maxUnits`
// less one where it would split a surrogate pair.
qsizetype excerptLength(QStringView text, qsizetype count, qsizetype maxUnits);

// The first `count` clusters, cut at count * maxUnitsPerCharacter code units at most.
QStringView prefix(QStringView text, qsizetype count);

} // namespace Graphemes

} // namespace ferrow
