#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// Bytes in the text form the backend's REST interface uses for bytea columns:
// a backslash, the letter x, then two hex digits per byte.
namespace ferrow::PostgresBytea {

// Lower-case digits; empty input gives the two characters "\x".
QString encode(QByteArrayView bytes);

// Digits of either case are accepted after a lower-case "\x"; anything else
// (an upper-case X, an odd digit count, a sign or space inside a pair) gives no value.
std::optional<QByteArray> decode(QStringView text);

} // namespace ferrow::PostgresBytea
