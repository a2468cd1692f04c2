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
    // The span the stored and the sent date forms can write, years 1 to 9999 in UTC:
    // 0001-01-01T00:00:00.000Z and 9999-12-31T23:59:59.999Z.
    static constexpr Timestamp earliest() { return Timestamp(-62135596800000); }
    static constexpr Timestamp latest() { return Timestamp(253402300799999); }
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
