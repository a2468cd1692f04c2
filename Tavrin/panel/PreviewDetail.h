#pragma once

#include "store/ClipColor.h"
#include "store/ClipboardItem.h"

#include <QDateTime>
#include <QString>

namespace ferrow {

// The preview card's texts that are worked out from the clip alone.
namespace PreviewDetail {

// "184 KB · 1204 characters · 12 lines": the byte count always; characters and lines for
// text and rich text only; lines only when there is more than one. Reads the whole text,
// so callers run it once per clip (off the main thread for long texts).
QString detail(const ClipboardItem &item);
// Characters as the user counts them (grapheme clusters).
qsizetype characterCount(QStringView text);
// Pieces between line feeds; a CR LF pair is one character and splits nothing.
qsizetype lineCount(QStringView text);
// The clip's date with an abbreviated month and a short time, in the user's locale.
QString dateText(const QDateTime &date);
// "255, 128, 0".
QString rgb(const ClipColor &color);
// The value rows of a colour: (label, value), ALPHA only below 0.999.
QList<std::pair<QString, QString>> colorRows(const ClipColor &color, const QString &text);

} // namespace PreviewDetail

} // namespace ferrow
