#pragma once

#include <QByteArrayView>
#include <QList>

#include <optional>

namespace ferrow {

// The "revision" of every row of a pulled page, read from the number's own text. A JSON
// parser hands numbers over as doubles, which hold integers exactly only up to 2^53;
// revisions are 64-bit. Any thread.
class PageRevisions {
public:
    // One entry per element of the page's top-level array, in order: the row's revision
    // when it is written as plain decimal digits within 0…2^63−1, else nothing (missing,
    // negative, fractional, exponent, out of range or not a number). A body that is not an
    // array of objects gives an empty list.
    static QList<std::optional<qint64>> read(QByteArrayView body);

    // A revision from its decimal text, under the same rule.
    static std::optional<qint64> parse(QByteArrayView digits);
};

} // namespace ferrow
