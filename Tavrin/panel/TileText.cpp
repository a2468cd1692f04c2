#include "TileText.h"

#include "store/Graphemes.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>

namespace ferrow {

namespace {

bool isHorizontalSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

bool isBlank(QStringView line)
{
    return std::all_of(line.begin(), line.end(), isHorizontalSpace);
}

int indentation(QStringView line)
{
    int count = 0;
    while (count < line.size() && (line[count] == u' ' || line[count] == u'\t'))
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

QString TileText::codePreview(QStringView text)
{
    const QList<QStringView> lines = splitLines(text, 10);
    int common = -1;
    for (QStringView line : lines) {
        if (!isBlank(line))
            common = common < 0 ? indentation(line) : std::min(common, indentation(line));
    }
    common = std::max(common, 0);
    QStringList kept;
    for (QStringView line : lines) {
        QStringView trimmed = line.size() >= common ? line.mid(common) : line;
        if (kept.isEmpty() && isBlank(trimmed))
            continue;
        // No line can show more than the whole cut; a line of megabytes is not copied.
        kept << Graphemes::prefix(trimmed, 601).toString();
    }
    const QString joined = kept.join(u'\n');
    return Graphemes::prefix(joined, 600).toString();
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
    // Walk line by line and stop once enough is gathered, without splitting the rest.
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size() && lines.size() < maxLines; ++i) {
        const bool end = i == text.size();
        if (!end && !(text[i] == u'\n' && !(i > 0 && text[i - 1] == u'\r')))
            continue;
        QStringView line = text.mid(start, i - start);
        start = i + 1;
        if (line.isEmpty())
            continue;
        // One more character than the cut needs is enough to decide the cut.
        line = Graphemes::prefix(line, maxCharacters + 1);
        lines << line.toString();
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
