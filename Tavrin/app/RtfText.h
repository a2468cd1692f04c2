#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace ferrow::RtfText {

// The plain text of an RTF document, as a reader that keeps only the characters would
// show it: paragraphs and line breaks become "\n", tabs "\t"; font, colour and style
// tables, pictures and other hidden destinations are dropped. Nothing when the bytes
// are not RTF at all. Malformed documents (unbalanced braces, cut-off escapes, absurd
// numbers) never fail: what could be read is returned. Bytes come from other programs.
std::optional<QString> plainText(QByteArrayView rtf);
// Whether plainText() gives a text for these bytes: a quick look at the header only.
bool isRtf(QByteArrayView bytes);

} // namespace ferrow::RtfText
