// The source-code heuristic of ClipClassifier: eight features scored over a sample.

#include "store/ClassifierPattern.h"
#include "store/ClipClassifier.h"
#include "store/GraphemeText.h"
#include "store/Graphemes.h"
#include "support/GraphemeBreaks.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace ferrow::ClipClassifier {

namespace {

using detail::codeSampleLength;
constexpr int codeScore = 2;

QRegularExpression compiled(const char16_t *pattern)
{
    return detail::compiled(QString::fromUtf16(pattern));
}

// The fourth pattern's tail is written "\s*+(;\s*+)?$" instead of "\s*;?\s*$": the same lines
// match, but two adjacent optional runs of white space would backtrack quadratically on a long
// line of spaces.
const std::array<QRegularExpression, 4> &declarationPatterns()
{
    static const std::array<QRegularExpression, 4> patterns{
        compiled(uR"(^\s*(let|var|const)\s+[A-Za-z_]\w*\s*[:=])"),
        compiled(uR"(^\s*((public|private|internal|export|final|abstract)\s+)*)"
                 uR"((class|struct|enum|protocol|interface|extension)\s+[A-Za-z_]\w*)"),
        compiled(uR"(^\s*((public|private|internal|export|static|async)\s+)*(func|def|fn|function)\s+[A-Za-z_]\w*\s*[(<])"),
        compiled(uR"(^\s*(import\s+[\w.]++|#include\s*[<"].+[>"]|package\s+[\w.]++|using\s+[\w.]++;)\s*+(;\s*+)?$)"),
    };
    return patterns;
}

const QRegularExpression &operatorPattern()
{
    static const QRegularExpression re = compiled(uR"((=>|->|::|!=|===?|&&|\|\||</[a-zA-Z]|/>))");
    return re;
}

const QRegularExpression &commentPattern()
{
    static const QRegularExpression re = compiled(uR"(^\s*(//|--\s|#!|/\*))");
    return re;
}

QStringView bounded(QStringView sample)
{
    constexpr qsizetype maxUnits = codeSampleLength * Graphemes::maxUnitsPerCharacter;
    return sample.left(GraphemeBreaks::pairSafeLength(sample, maxUnits));
}

bool matchesSql(QStringView sample)
{
    static const std::array<QRegularExpression, 5> patterns{
        compiled(uR"((?is)\bselect\b.+?\bfrom\b)"),
        compiled(uR"((?i)\b(create|alter|drop)\s+(table|index|view|function|trigger|policy|publication|extension|schema)\b)"),
        compiled(uR"((?i)\binsert\s+into\b)"),
        compiled(uR"((?i)\bupdate\s+\w+\s+set\b)"),
        compiled(uR"((?i)\bdelete\s+from\b)"),
    };
    for (const QRegularExpression &re : patterns)
        if (re.match(sample).hasMatch())
            return true;
    return false;
}

// Lines end at a line feed that is not part of a carriage-return/line-feed pair, which is one
// character; empty lines are dropped.
QList<QStringView> splitLines(QStringView sample)
{
    QList<QStringView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= sample.size(); ++i) {
        const bool end = i == sample.size() || (sample[i] == u'\n' && (i == 0 || sample[i - 1] != u'\r'));
        if (!end)
            continue;
        if (i > start)
            lines.append(sample.mid(start, i - start));
        start = i + 1;
    }
    return lines;
}

// The line after its leading ASCII white space; null when a character beyond ASCII comes
// first (the patterns' \s takes some of those too, so such a line is left to them).
QStringView afterAsciiSpace(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && (line[i] == u' ' || (line[i] >= u'\t' && line[i] <= u'\r')))
        ++i;
    if (i < line.size() && line[i].unicode() > 0x7F)
        return {};
    return line.mid(i);
}

// Every declaration pattern starts, after white space, with one of these words, written in
// ASCII letters and ended by a character that is not one; a line that starts otherwise is
// no declaration, and most lines of prose are spared the patterns.
bool mayBeDeclaration(QStringView line)
{
    const QStringView rest = afterAsciiSpace(line);
    if (rest.isNull())
        return true;
    qsizetype end = rest.startsWith(u'#') ? 1 : 0;
    while (end < rest.size() && rest[end].isLetter() && rest[end].unicode() <= 0x7F)
        ++end;
    static constexpr std::array<QStringView, 25> words{
        u"let", u"var", u"const", u"public", u"private", u"internal", u"export", u"final", u"abstract",
        u"class", u"struct", u"enum", u"protocol", u"interface", u"extension", u"static", u"async",
        u"func", u"def", u"fn", u"function", u"import", u"#include", u"package", u"using"};
    const QStringView first = rest.left(end);
    return std::find(words.cbegin(), words.cend(), first) != words.cend();
}

// The comment pattern's marks all start with one of these, after white space.
bool mayBeComment(QStringView line)
{
    const QStringView rest = afterAsciiSpace(line);
    return rest.isNull() || rest.startsWith(u'/') || rest.startsWith(u'-') || rest.startsWith(u'#');
}

bool isDeclaration(QStringView line)
{
    if (!mayBeDeclaration(line))
        return false;
    for (const QRegularExpression &re : declarationPatterns())
        if (re.match(line).hasMatch())
            return true;
    return false;
}

int lineScore(const QList<QStringView> &lines)
{
    qsizetype declarations = 0;
    qsizetype indented = 0;
    bool comment = false;
    for (const QStringView line : lines) {
        declarations += isDeclaration(line) ? 1 : 0;
        indented += (line.startsWith(u"    ") || line.startsWith(u'\t')) ? 1 : 0;
        comment = comment || (mayBeComment(line) && commentPattern().match(line).hasMatch());
    }
    int score = 0;
    score += declarations >= 1 ? 1 : 0;
    score += declarations > 2 ? 1 : 0;
    score += comment ? 1 : 0;
    score += (lines.size() > 2 && indented > 1) ? 1 : 0;
    return score;
}

} // namespace

bool looksLikeCode(QStringView text)
{
    GraphemeText graphemes(text);
    return detail::looksLikeCode(graphemes);
}

// Scored over the condensed sample: no feature looks inside a run of marks (no pattern names
// a mark or counts repetitions), so a run scores alike whatever its length. The sample holds
// no more code units than 20,000 characters of real text do, so one cluster of megabytes
// that is not marks (jamo, joined emoji) is scored on its start, not matched whole.
bool detail::looksLikeCode(GraphemeText &graphemes)
{
    const QStringView sample = bounded(graphemes.condensedPrefix(codeSampleLength));
    int score = lineScore(splitLines(sample));
    score += (sample.contains(u'{') && sample.contains(u'}')) ? 1 : 0;
    score += sample.trimmed().endsWith(u';') ? 1 : 0;
    score += matchesSql(sample) ? 1 : 0;
    score += operatorPattern().match(sample).hasMatch() ? 1 : 0;
    return score >= codeScore;
}

} // namespace ferrow::ClipClassifier
