#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace ferrow::SqlLists {

// SQLite caps the number of bound parameters per statement (32,766 in stock builds, less
// when a connection lowers it), so long id lists go in chunks of this size.
inline constexpr qsizetype chunkSize = 500;

// "?, ?, ?" with `count` placeholders.
QString placeholders(qsizetype count);

// Calls f once per consecutive slice of at most chunkSize elements.
template<typename T, typename F>
void forEachChunk(const QList<T> &values, F &&f)
{
    for (qsizetype start = 0; start < values.size(); start += chunkSize)
        f(values.mid(start, std::min(chunkSize, values.size() - start)));
}

} // namespace ferrow::SqlLists
