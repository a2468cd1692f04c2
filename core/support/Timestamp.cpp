/*
 * Converts between Timestamp, the system clock and QDateTime through epoch milliseconds;
 * toDateTime always yields UTC.
 */
#include "Timestamp.h"

namespace ferrow {

Timestamp Timestamp::now()
{
    return Timestamp(QDateTime::currentMSecsSinceEpoch());
}

Timestamp Timestamp::fromDateTime(const QDateTime &dateTime)
{
    return Timestamp(dateTime.toMSecsSinceEpoch());
}

QDateTime Timestamp::toDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(m_ms, Qt::UTC);
}

} // namespace ferrow
