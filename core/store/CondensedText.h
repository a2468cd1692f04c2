#pragma once

#include <QString>
#include <QStringView>

#include <utility>
#include <vector>

namespace ferrow {

// A text with the middle of every long run of marks left out, read from the front as far as
// asked. A mark here is a code point no cluster boundary ever lies before (combining and
// spacing marks, the zero-width joiner; see GraphemeBreaks::extendsCluster) unless a control
// character precedes it, and a mark is none, so no boundary lies inside a run and the
// boundaries of the condensed text are those of the text. What a run still holds keeps every
// rule that looks across one: its first and last marks, and one of each other mark it held,
// since the rules only ask which kinds of mark a run has. One pass over the text however
// often it is extended; runs cost one property lookup per mark, whatever their length.
class CondensedText {
public:
    explicit CondensedText(QStringView text);

    // Reads on until at least `size` code units are condensed or the text is done.
    void extendTo(qsizetype size);
    bool isComplete() const noexcept { return m_read == m_text.size(); }
    QStringView view() const noexcept;
    // The text's position for a position of view() that lies outside a left-out middle.
    qsizetype originalPosition(qsizetype condensed) const;

private:
    struct Span {
        qsizetype condensedStart;
        qsizetype originalStart; // -1: the marks standing for a run's left-out middle
    };

    std::pair<qsizetype, qsizetype> runAt(qsizetype from) const;
    void copy(qsizetype from, qsizetype to);
    void condenseRun(qsizetype from, qsizetype to);
    std::vector<char32_t> distinctMarks(qsizetype from, qsizetype to);

    QStringView m_text;
    qsizetype m_read = 0;
    // Until the first long run the condensed text is the text itself and nothing is copied.
    bool m_condensing = false;
    QString m_out;
    std::vector<Span> m_spans;
    std::vector<bool> m_seen; // scratch for distinctMarks(), sized on first use
};

} // namespace ferrow
