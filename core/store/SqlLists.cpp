/*
 * Joins `count` question marks with ", ": 3 gives "?, ?, ?", and 0 gives an empty string.
 */
#include "SqlLists.h"

namespace ferrow::SqlLists {

QString placeholders(qsizetype count)
{
    QString list;
    list.reserve(count * 3);
    for (qsizetype i = 0; i < count; ++i)
        list += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    return list;
}

} // namespace ferrow::SqlLists
