#pragma once

#include "CondensedText.h"

#include <QStringView>

#include <vector>

namespace ferrow {

// A text measured in extended grapheme clusters. Segments from the front only as far as
// the questions asked so far need, and each part once: later questions about the same
// text go on from the boundaries already found. Long runs of marks are read once and never
// segmented mark by mark (see CondensedText), so asking whether 16 MiB of one cluster of
// marks has more than 64 clusters costs one pass over its code units.
class GraphemeText {
public:
    explicit GraphemeText(QStringView text);

    // Code-unit length of the first `count` clusters (the whole text when it has fewer).
    qsizetype prefixLength(qsizetype count);
    QStringView prefix(qsizetype count) { return m_text.left(prefixLength(count)); }
    bool hasMoreThan(qsizetype count) { return prefixLength(count) < m_text.size(); }
    // The last boundary at or before `position` (0 when there is none before it).
    qsizetype boundaryAtOrBefore(qsizetype position);
    // The first `count` clusters with the middle of every long run of marks left
    // out (see CondensedText): for rules that treat a run of marks alike whatever its length.
    QStringView condensedPrefix(qsizetype count);

private:
    // Condensed position of the end of the first `count` clusters.
    qsizetype condensedPrefixLength(qsizetype count);
    bool segmentFurther(qsizetype wanted);
    qsizetype segmentLatin(QStringView window, qsizetype start);

    QStringView m_text;
    CondensedText m_condensed;
    std::vector<qsizetype> m_boundaries; // condensed positions, in order; each one exact
    qsizetype m_window;
    bool m_complete = false;
};

} // namespace ferrow
