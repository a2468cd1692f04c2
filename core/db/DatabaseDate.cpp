/*
 * Turns Timestamps into fixed-width UTC text and back with std::chrono's civil calendar. toText
 * splits the time into a day and a time of day and formats them. fromText checks the separators at
 * fixed positions, reads each field with digits(), range-checks the clock fields and leaves month
 * and day validity to year_month_day::ok().
 */
#include "DatabaseDate.h"

#include <chrono>
#include <cstdio>

namespace ferrow::DatabaseDate {

namespace {

using namespace std::chrono;

// Reads exactly `width` ASCII digits at `pos`; -1 when anything else is there.
int digits(QStringView text, qsizetype pos, int width)
{
    if (pos + width > text.size())
        return -1;
    int value = 0;
    for (int i = 0; i < width; ++i) {
        const char16_t c = text[pos + i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        // At most four digits are read, so 9999 is the largest value and the int cannot overflow.
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace

QString toText(Timestamp timestamp)
{
    // std::chrono's civil calendar, not QDateTime: no locale, no zone, no surprises.
    const sys_time<milliseconds> time{milliseconds(timestamp.toMSecsSinceEpoch())};
    // floor rounds toward the past, so a time before 1970 keeps a non-negative time of day: -1 ms
    // gives the day before the epoch and 23:59:59.999.
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    // The span is in milliseconds, so subseconds() counts whole milliseconds and "%03d" prints
    // them as the fraction.
    const hh_mm_ss clock{time - day};
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u %02d:%02d:%02d.%03d", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(clock.hours().count()),
                  int(clock.minutes().count()), int(clock.seconds().count()), int(clock.subseconds().count()));
    return QString::fromLatin1(buffer);
}

std::optional<Timestamp> fromText(QStringView text)
{
    // yyyy-MM-dd HH:mm:ss[.SSS]
    if (text.size() != 19 && text.size() != 23)
        return std::nullopt;
    const auto at = [&](qsizetype i, char16_t c) { return text[i].unicode() == c; };
    if (!at(4, u'-') || !at(7, u'-') || !(at(10, u' ') || at(10, u'T')) || !at(13, u':') || !at(16, u':'))
        return std::nullopt;
    const int y = digits(text, 0, 4), mo = digits(text, 5, 2), d = digits(text, 8, 2);
    const int h = digits(text, 11, 2), mi = digits(text, 14, 2), s = digits(text, 17, 2);
    int ms = 0;
    if (text.size() == 23) {
        if (!at(19, u'.'))
            return std::nullopt;
        ms = digits(text, 20, 3);
    }
    // Month and day are not range-checked here; ok() below rejects month 13, day 0 or a day past
    // the month's end. A seconds field of 60 is refused.
    if (y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || s < 0 || ms < 0 || h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    const year_month_day date{year(y), month(unsigned(mo)), day(unsigned(d))};
    if (!date.ok())
        return std::nullopt;
    const auto time = sys_days(date) + hours(h) + minutes(mi) + seconds(s) + milliseconds(ms);
    return Timestamp::fromMSecsSinceEpoch(time.time_since_epoch().count());
}

} // namespace ferrow::DatabaseDate
