/*
 * Works out the preview card's texts from the clip alone: the size, character and line summary,
 * the localized date, and the colour rows. The counters are plain functions that detail reuses,
 * and no function here keeps state.
 */
#include "PreviewDetail.h"

#include "app/ByteCountFormat.h"
#include "support/GraphemeBreaks.h"

#include <QLocale>

#include <cmath>

namespace ferrow::PreviewDetail {

qsizetype characterCount(QStringView text)
{
    return GraphemeBreaks::count(text);
}

qsizetype lineCount(QStringView text)
{
    // Starts at one piece, so an empty text counts as one line. Each LF not preceded by CR adds
    // one. For example, "a\nb\r\nc" counts 2, because the first LF splits and the LF after CR does
    // not.
    qsizetype pieces = 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' && !(i > 0 && text[i - 1] == u'\r'))
            ++pieces;
    }
    return pieces;
}

QString detail(const ClipboardItem &item)
{
    // The byte size always comes first. Characters are added only when there is text and the
    // content type is Text or RichText.
    QStringList parts{ByteCountFormat::fileStyle(item.byteSize)};
    const bool textual = item.contentType == ContentType::Text || item.contentType == ContentType::RichText;
    if (item.text && textual) {
        parts << QString::number(characterCount(*item.text)) + QStringLiteral(" characters");
        const qsizetype lines = lineCount(*item.text);
        if (lines > 1)
            parts << QString::number(lines) + QStringLiteral(" lines");
    }
    return parts.join(QStringLiteral(" · "));
}

QString dateText(const QDateTime &date)
{
    const QLocale locale;
    const QDateTime local = date.toLocalTime();
    const QString shortFormat = locale.dateFormat(QLocale::ShortFormat);
    // Compares where the day and month fields first appear in the locale's short date format,
    // choosing day-first "d MMM yyyy" or month-first "MMM d, yyyy". If both indices are equal, the
    // month-first form is used.
    const bool dayFirst = shortFormat.indexOf(u'd') < shortFormat.indexOf(u'M');
    const QString day = locale.toString(local.date(), dayFirst ? QStringLiteral("d MMM yyyy") : QStringLiteral("MMM d, yyyy"));
    // The short time without seconds, which some locales' short format keeps.
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    timeFormat.remove(QStringLiteral(":ss"));
    return day + u' ' + locale.toString(local.time(), timeFormat);
}

QString rgb(const ClipColor &color)
{
    // Each channel in 0 to 1 is scaled to 0–255 and rounded half away from zero. For example, 0.5
    // gives 127.5, which becomes 128.
    const auto channel = [](double value) { return QString::number(qint64(std::round(value * 255))); };
    return channel(color.red) + QStringLiteral(", ") + channel(color.green) + QStringLiteral(", ") +
           channel(color.blue);
}

QList<std::pair<QString, QString>> colorRows(const ClipColor &color, const QString &text)
{
    QList<std::pair<QString, QString>> rows{{QStringLiteral("HEX"), color.hex()}, {QStringLiteral("RGB"), rgb(color)}};
    // Near-opaque counts as opaque. An alpha of 0.5 shows as "0.50".
    if (color.alpha < 0.999)
        rows.append({QStringLiteral("ALPHA"), QString::asprintf("%.2f", color.alpha)});
    // The copied text is shown trimmed of surrounding whitespace.
    rows.append({QStringLiteral("COPIED AS"), text.trimmed()});
    return rows;
}

} // namespace ferrow::PreviewDetail
