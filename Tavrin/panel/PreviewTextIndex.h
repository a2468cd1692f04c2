#pragma once

#include <QStringView>

#include <vector>

namespace ferrow {

// Where the pieces of a text start: one piece per line, and a line longer than a piece's
// limit cut into several, each at a space near the limit when there is one, otherwise at a
// character boundary (never inside a surrogate pair or a grapheme cluster). The text view
// lays out one piece at a time, so no layout ever holds more than a piece.
struct PreviewTextIndex {
    static constexpr qsizetype kPieceLimit = 2048;

    std::vector<qsizetype> starts;
    // Where the pieces listed end: the text's size once the whole text is indexed.
    qsizetype end = 0;
    bool complete = false;

    // Indexes the text from its start until a piece starts at or beyond `until` (the whole
    // text when negative). A partial index is a prefix of the whole one.
    static PreviewTextIndex build(QStringView text, qsizetype until = -1);

    qsizetype count() const { return qsizetype(starts.size()); }
    qsizetype pieceStart(qsizetype piece) const { return starts[size_t(piece)]; }
    // Where piece `piece`'s characters end, before its line break.
    qsizetype pieceEnd(QStringView text, qsizetype piece) const;
    // The piece holding offset `position`.
    qsizetype pieceAt(qsizetype position) const;
};

} // namespace ferrow
