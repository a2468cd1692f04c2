#include "Graphemes.h"

#include "support/GraphemeBreaks.h"

#include <limits>

namespace ferrow::Graphemes {

qsizetype excerptLength(QStringView text, qsizetype count, qsizetype maxUnits)
{
    if (count <= 0 || maxUnits <= 0)
        return 0;
    if (text.size() <= maxUnits)
        return GraphemeText(text).prefixLength(count);
    // Whether a boundary lies at maxUnits depends on the text before it and the code point
    // starting there (one or two units), nothing further: the rest is never read. The window
    // is read lazily too, only as far as `count` clusters reach.
    GraphemeText window(text.left(maxUnits + 2));
    const qsizetype end = window.prefixLength(count);
    if (end <= maxUnits)
        return end;
    if (const qsizetype last = window.boundaryAtOrBefore(maxUnits); last > 0)
        return last;
    return GraphemeBreaks::pairSafeLength(text, maxUnits);
}

QStringView prefix(QStringView text, qsizetype count)
{
    const qsizetype maxUnits = count > std::numeric_limits<qsizetype>::max() / maxUnitsPerCharacter
        ? std::numeric_limits<qsizetype>::max()
        : count * maxUnitsPerCharacter;
    return text.left(excerptLength(text, count, maxUnits));
}

} // namespace ferrow::Graphemes
