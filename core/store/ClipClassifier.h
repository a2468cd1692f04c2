#pragma once

#include "store/ClipColor.h"
#include "store/ClipKind.h"

#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

namespace ferrow {

struct ClipboardItem;

// Fixed, stateless rules that derive a clip's display kind from its text and pull a colour,
// an e-mail address or a link out of a text. Pure and safe from any thread; lengths count
// user-perceived characters (grapheme clusters), and only a bounded prefix of a long text is
// examined, so a megabyte of text classifies in well under a millisecond.
namespace ClipClassifier {

// Images give Image, file lists Files, text and rich text the kind of their text.
ClipKind kind(const ClipboardItem &item);
ClipKind kind(QStringView text);

// The kind of every text that begins with `start`, when the start decides it: after its
// leading white space it holds more clusters than any rule reads. So a long text read
// only as far as its start is classified by it; nothing when more of the text is needed.
std::optional<ClipKind> kindOfStart(QStringView start);

std::optional<ClipColor> color(QStringView text);
// The address without any "mailto:" prefix, otherwise as written.
std::optional<QString> email(QStringView text);
// An http(s) link with a dotted host or "localhost"; "www." without a scheme gets "https://".
std::optional<QUrl> url(QStringView text);

// The digits after "#": 3 (not all decimal), 6 or 8 hexadecimal digits.
std::optional<ClipColor> hexColor(QStringView digits);
// A lower-cased "rgb(...)" or "rgba(...)" with 3 or 4 components.
std::optional<ClipColor> rgbColor(QStringView text);

bool isNumber(QStringView text);
// Scores eight features of source code over the first 20000 characters; 2 or more is code.
bool looksLikeCode(QStringView text);

} // namespace ClipClassifier

} // namespace ferrow
