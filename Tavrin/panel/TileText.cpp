#include "TileText.h"

#include "store/Graphemes.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>

namespace ferrow {

namespace {

bool isHorizontalSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c.category() == QChar::Separator_Space;
}

bool isBlank(QStringView line)
{
    return std::all_of(line.begin(), line.end(), isHorizontalSpace);
}

// The spaces and tabs at the line's start, counted no further than `limit`.
qsizetype indentation(QStringView line, qsizetype limit)
{
    const qsizetype end = std::min(line.size(), limit);
    qsizetype count = 0;
    while (count < end && (line[count] == u' ' || line[count] == u'\t'))
        ++count;
    return count;
}

} // namespace

QList<QStringView> TileText::splitLines(QStringView text, int maxLines)
{
    QList<QStringView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size() && lines.size() < maxLines; ++i) {
        if (text[i] == u'\n' && !(i > 0 && text[i - 1] == u'\r')) {
            lines << text.mid(start, i - start);
            start = i + 1;
        }
    }
    if (lines.size() < maxLines)
        lines << text.mid(start);
    return lines;
}

namespace {

// The line that starts at `start`, read no further than `maxCharacters` characters past its
// indentation, of which at most `maxIndentation` characters count. `next` is where the
// following line starts, or -1 when the line was cut (its end not looked for) or is the last
// one.
struct BoundedLine {
    QStringView line;
    qsizetype next = -1;
    bool isCut = false;
};

BoundedLine boundedLine(QStringView text, qsizetype start, qsizetype maxCharacters, qsizetype maxIndentation)
{
    const QStringView rest = text.mid(start);
    const QStringView window = Graphemes::prefix(rest, indentation(rest, maxIndentation) + maxCharacters);
    // A line feed right after a carriage return is part of one character, never a line end;
    // the character before `start` is a line feed, so the first one needs no look back.
    for (qsizetype i = 0; i < window.size(); ++i) {
        if (window[i] == u'\n' && !(i > 0 && window[i - 1] == u'\r'))
            return {window.left(i), start + i + 1, false};
    }
    return {window, -1, window.size() < rest.size()};
}

// Whether `rest`, the part of a line after a blank stretch, holds anything but horizontal space
// before the line ends. A line feed met here follows a space, never a carriage return, so it
// is the line's end.
bool holdsText(QStringView rest)
{
    for (QChar c : rest) {
        if (!isHorizontalSpace(c))
            return c != u'\n';
    }
    return false;
}

// Where the line starting at `start` ends: its line feed, or the end of the text.
qsizetype lineEnd(QStringView text, qsizetype start)
{
    for (qsizetype i = text.indexOf(u'\n', start); i >= 0; i = text.indexOf(u'\n', i + 1)) {
        if (!(i > 0 && text[i - 1] == u'\r'))
            return i;
    }
    return text.size();
}

} // namespace

QString TileText::codePreview(QStringView text)
{
    constexpr int kLines = 10;
    constexpr qsizetype kCut = 600;
    // Indentation deeper than the preview is wide counts as that deep, so it is never read
    // whole: a line of megabytes of spaces costs what a short one does.
    constexpr qsizetype kDeepestIndentation = kCut;
    // Every line is read only one character past the cut (after its indentation). The end
    // of a cut line is looked for only while a later line could still lower the common
    // indentation; once that is 0, the cut line fills the preview and the rest is unread.
    QList<QStringView> lines;
    qsizetype leadingBlanks = 0;
    qsizetype common = -1;
    qsizetype start = 0;
    while (lines.size() < kLines) {
        const BoundedLine found = boundedLine(text, start, kCut + 1, kDeepestIndentation);
        lines << found.line;
        const qsizetype indent = indentation(found.line, kDeepestIndentation);
        bool blank = isBlank(found.line);
        // A line cut while blank may hold text past the cut. That is looked for only where it
        // changes the preview (no line with text yet, or it is indented less than they are),
        // where the line's end is looked for anyway.
        if (blank && found.isCut && (common < 0 || indent < common))
            blank = !holdsText(text.mid(start + found.line.size()));
        if (!blank)
            common = common < 0 ? indent : std::min(common, indent);
        else if (common < 0)
            ++leadingBlanks;
        if (found.next >= 0) {
            start = found.next;
            continue;
        }
        if (!found.isCut || common == 0)
            break;
        const qsizetype end = lineEnd(text, start);
        if (end == text.size())
            break;
        start = end + 1;
    }
    common = std::max<qsizetype>(common, 0);
    QStringList kept;
    for (QStringView line : lines.sliced(leadingBlanks)) {
        QStringView trimmed = line.size() >= common ? line.mid(common) : line;
        kept << Graphemes::prefix(trimmed, kCut + 1).toString();
    }
    const QString joined = kept.join(u'\n');
    return Graphemes::prefix(joined, kCut).toString();
}

QStringList TileText::codeLines(QStringView text, int limit)
{
    QString preview = codePreview(text);
    preview.replace(u'\t', QStringLiteral("    "));
    QStringList lines;
    for (QStringView line : splitLines(preview, limit))
        lines << line.toString();
    return lines;
}

QString TileText::pathSummary(const QUrl &url)
{
    QString summary = url.path(QUrl::FullyDecoded);
    if (url.hasQuery() && !url.query().isEmpty())
        summary += u'?' + url.query();
    if (summary.isEmpty() || summary == u"/")
        return url.toString(QUrl::FullyEncoded);
    return summary;
}

QString TileText::textExcerpt(QStringView text, int maxLines, int maxCharacters)
{
    // Line by line, each read one character past the cut, indentation included: a line that
    // long fills the excerpt, so what follows it is never looked at.
    QStringList lines;
    qsizetype start = 0;
    while (lines.size() < maxLines && start <= text.size()) {
        if (start < text.size() && text[start] == u'\n') {
            ++start; // an empty line, dropped
            continue;
        }
        const BoundedLine found = boundedLine(text, start, maxCharacters + 1, 0);
        if (!found.line.isEmpty())
            lines << found.line.toString();
        if (found.next < 0)
            break;
        start = found.next;
    }
    const QString joined = lines.join(u'\n');
    return Graphemes::prefix(joined, maxCharacters).toString();
}

QString ShortAge::string(const QDateTime &date, const QDateTime &now)
{
    if (!date.isValid() || !now.isValid())
        return QStringLiteral("now");
    const double elapsed = double(date.msecsTo(now)) / 1000.0;
    if (elapsed < 60)
        return QStringLiteral("now");
    if (elapsed < 3600)
        return QString::number(qint64(elapsed / 60)) + u'm';
    if (elapsed < 86400)
        return QString::number(qint64(elapsed / 3600)) + u'h';
    if (elapsed < 604800)
        return QString::number(qint64(elapsed / 86400)) + u'd';
    const QLocale locale;
    const QDate day = date.toLocalTime().date();
    // The locale's own month-day order where it writes the day first.
    const QString shortFormat = locale.dateFormat(QLocale::ShortFormat);
    const bool dayFirst = shortFormat.indexOf(u'd') < shortFormat.indexOf(u'M');
    return dayFirst ? locale.toString(day, QStringLiteral("d MMM")) : locale.toString(day, QStringLiteral("MMM d"));
}

} // namespace ferrow
