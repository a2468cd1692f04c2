#pragma once

#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>

#include <optional>

namespace ferrow {

// The "revision" of every row of a pulled page, read from the number's own text. A JSON
// parser hands numbers over as doubles, which hold integers exactly only up to 2^53;
// revisions are 64-bit. Any thread.
class PageRevisions {
public:
    // One entry per row the parser read from the body, in order: the row's revision when it
    // is written as plain decimal digits within 0…2^63−1, else nothing (missing, negative,
    // fractional, exponent, out of range or not a number). Where the text cannot be matched
    // to the parser's row, the parser's own number counts, but only under fromNumber's rule.
    static QList<std::optional<qint64>> read(QByteArrayView body, const QList<QJsonObject> &rows);

    // A revision from its decimal text, under the same rule.
    static std::optional<qint64> parse(QByteArrayView digits);

    // A revision from the parser's number: a whole number from 0 to 2^53−1, the range in
    // which the double is exactly what was written; nothing otherwise.
    static std::optional<qint64> fromNumber(const QJsonValue &value);
};

} // namespace ferrow
