#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace ferrow {

// Pure text shaping for tiles. Characters are grapheme clusters; lines end at a line feed
// that does not follow a carriage return. Every operation reads only as much of the text
// as it keeps, so a clip of megabytes costs what a short one does.
namespace TileText {

// The first 10 lines, common indentation removed (a line indented deeper than 600
// characters counts as indented by 600), leading blank lines dropped, at most 600 characters.
QString codePreview(QStringView text);
// codePreview with tabs as four spaces, cut to `limit` lines.
QStringList codeLines(QStringView text, int limit);
// The path (decoded) with "?query" when the query is not empty; the whole URL when the
// path is empty or "/".
QString pathSummary(const QUrl &url);
// The first `maxLines` non-empty lines joined by line feeds, then at most `maxCharacters`.
QString textExcerpt(QStringView text, int maxLines, int maxCharacters);
// Lines split at a line feed not preceded by a carriage return, empty lines kept; at most
// `maxLines` of them.
QList<QStringView> splitLines(QStringView text, int maxLines);

} // namespace TileText

// A compact age: "now", "5m", "3h", "2d", then the abbreviated month and day.
namespace ShortAge {

QString string(const QDateTime &date, const QDateTime &now);

} // namespace ShortAge

} // namespace ferrow
