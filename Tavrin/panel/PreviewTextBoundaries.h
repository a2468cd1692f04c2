#pragma once

#include "PreviewTextIndex.h"

#include <QAccessible>
#include <QString>

namespace ferrow {

// The characters, words, sentences and lines of a preview's text around an offset, as
// assistive technology asks for them. Each answer reads the piece holding the offset and
// the pieces either side of it, never the whole text: a line is a piece (a line longer than
// a piece is read a piece at a time), and a word or sentence ends where those pieces end.
namespace PreviewTextBoundaries {

enum class Side { before, at, after };

// Offsets in UTF-16 units; -1 both when there is nothing on that side.
struct Answer {
    QString text;
    int start = -1;
    int end = -1;
};

// `offset` -1 means the text's end. The index may still be partial (a prefix of the whole).
Answer find(const QString &text, const PreviewTextIndex &index, int offset, QAccessible::TextBoundaryType type,
            Side side);

} // namespace PreviewTextBoundaries

} // namespace ferrow
