#pragma once

#include <QRegularExpression>
#include <QString>

namespace ferrow {
class GraphemeText;
}

namespace ferrow::ClipClassifier::detail {

// How many clusters looksLikeCode() scores, from the text's start: more than any other
// rule reads.
inline constexpr qsizetype codeSampleLength = 20000;

// looksLikeCode() on a text already being segmented.
bool looksLikeCode(GraphemeText &graphemes);

// A classifier pattern, compiled once: \d, \s and \w are Unicode-aware, as the rules expect.
inline QRegularExpression compiled(const QString &pattern, QRegularExpression::PatternOptions options = {})
{
    QRegularExpression re(pattern, options | QRegularExpression::UseUnicodePropertiesOption);
    Q_ASSERT(re.isValid());
    re.optimize();
    return re;
}

} // namespace ferrow::ClipClassifier::detail
