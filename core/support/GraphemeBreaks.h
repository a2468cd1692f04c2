#pragma once

#include <QStringView>

struct UBreakIterator;

namespace ferrow {

// The extended grapheme cluster boundaries of a UTF-16 text, by ICU's implementation of the
// Unicode rules. Every count, cut and elision of user-visible text segments through here:
// Qt 6.4's own finder splits surrogate pairs in a text that also holds a Devanagari, Thai or
// Khmer letter. A lone surrogate is a cluster of its own; a pair is never split.
class GraphemeBreaks {
public:
    explicit GraphemeBreaks(QStringView text);
    ~GraphemeBreaks();
    GraphemeBreaks(const GraphemeBreaks &) = delete;
    GraphemeBreaks &operator=(const GraphemeBreaks &) = delete;

    // The next boundary after the previous answer (the first one after 0 at first), the
    // text's end included; -1 once the end was given. An empty text has no boundary.
    qsizetype next();

    static qsizetype count(QStringView text);
    // The longest prefix of at most `units` code units that ends between two code points:
    // `units`, or one less where the cut would split a surrogate pair. For the hard caps on
    // lengths that bound work whatever the clusters are.
    static qsizetype pairSafeLength(QStringView text, qsizetype units)
    {
        if (units >= text.size())
            return text.size();
        if (units <= 0)
            return 0;
        return text[units - 1].isHighSurrogate() && text[units].isLowSurrogate() ? units - 1 : units;
    }
    // Whether no boundary lies before this code point unless a control character, carriage
    // return or line feed precedes it: combining and spacing marks and the zero-width joiner.
    // A run of them therefore lies inside one cluster whatever its length.
    static bool extendsCluster(char32_t codePoint);

private:
    UBreakIterator *m_iterator;
};

} // namespace ferrow
