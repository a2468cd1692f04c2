#pragma once

#include <QDateTime>
#include <QtGlobal>

#include <chrono>
#include <compare>

namespace ferrow {

// A point in time as whole UTC milliseconds since the Unix epoch.
// Every time the system makes or parses is cut to milliseconds, so newer-wins
// comparisons and record equality survive a database round trip.
class Timestamp {
public:
    constexpr Timestamp() = default;

    static constexpr Timestamp fromMSecsSinceEpoch(qint64 ms) { return Timestamp(ms); }
    static Timestamp now();
    static Timestamp fromDateTime(const QDateTime &dateTime);

    constexpr qint64 toMSecsSinceEpoch() const { return m_ms; }
    QDateTime toDateTime() const;

    constexpr Timestamp operator+(std::chrono::milliseconds d) const { return Timestamp(m_ms + d.count()); }
    constexpr Timestamp operator-(std::chrono::milliseconds d) const { return Timestamp(m_ms - d.count()); }
    constexpr std::chrono::milliseconds operator-(Timestamp other) const
    {
        return std::chrono::milliseconds(m_ms - other.m_ms);
    }

    friend constexpr auto operator<=>(Timestamp, Timestamp) = default;

private:
    constexpr explicit Timestamp(qint64 ms) : m_ms(ms) {}

    qint64 m_ms = 0;
};

} // namespace ferrow
