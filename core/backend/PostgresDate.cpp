/*
 * Parses and writes backend timestamps with a hand-written scanner. Small helpers read one piece
 * at a shared position, advance past it and return -1, false or no value when it is missing. Parse
 * chains them, requires the whole text to be used, then checks the calendar and the range. Format
 * writes UTC with milliseconds and Z, which parse reads back.
 */
#include "PostgresDate.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace ferrow::PostgresDate {

namespace {

// Reads exactly `count` ASCII digits at `pos`, advancing it; -1 when they are not there.
int digits(QStringView text, qsizetype &pos, int count)
{
    if (pos + count > text.size())
        return -1;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[pos + i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    pos += count;
    return value;
}

bool expect(QStringView text, qsizetype &pos, char16_t c)
{
    if (pos >= text.size() || text[pos].unicode() != c)
        return false;
    ++pos;
    return true;
}

// The fraction's first three digits become milliseconds; further digits are cut.
std::optional<int> fractionMillis(QStringView text, qsizetype &pos)
{
    if (!expect(text, pos, u'.'))
        return 0;
    int millis = 0;
    int count = 0;
    while (pos < text.size() && text[pos].unicode() >= u'0' && text[pos].unicode() <= u'9') {
        // Digits past the third are consumed but ignored, so ".123456" gives 123 and the zone
        // check starts after the last digit.
        if (count < 3)
            millis = millis * 10 + (text[pos].unicode() - u'0');
        ++count;
        ++pos;
    }
    if (count == 0)
        return std::nullopt;
    // Pads short fractions: ".5" has a count of 1, so 5 becomes 50 and then 500 milliseconds.
    for (int i = count; i < 3; ++i)
        millis *= 10;
    return millis;
}

// Offset east of UTC in seconds.
std::optional<int> zoneOffset(QStringView text, qsizetype &pos)
{
    if (expect(text, pos, u'Z'))
        return 0;
    int sign = 0;
    if (expect(text, pos, u'+'))
        sign = 1;
    else if (expect(text, pos, u'-'))
        sign = -1;
    else
        return std::nullopt;
    const int hours = digits(text, pos, 2);
    if (hours < 0 || hours > 23 || !expect(text, pos, u':'))
        return std::nullopt;
    const int minutes = digits(text, pos, 2);
    if (minutes < 0 || minutes > 59)
        return std::nullopt;
    // For "-05:30" this gives -1 * (5 * 3600 + 30 * 60) = -19800 seconds.
    return sign * (hours * 3600 + minutes * 60);
}

} // namespace

std::optional<Timestamp> parse(QStringView text)
{
    qsizetype pos = 0;
    const int year = digits(text, pos, 4);
    // Pieces are read in sequence even after one fails: a failed piece leaves pos where it was,
    // and all results are checked together below.
    const bool dateSeparators = expect(text, pos, u'-');
    const int month = digits(text, pos, 2);
    const bool daySeparator = expect(text, pos, u'-');
    const int day = digits(text, pos, 2);
    if (year < 0 || !dateSeparators || month < 0 || !daySeparator || day < 0 || !expect(text, pos, u'T'))
        return std::nullopt;
    const int hour = digits(text, pos, 2);
    const bool minuteSeparator = expect(text, pos, u':');
    const int minute = digits(text, pos, 2);
    const bool secondSeparator = expect(text, pos, u':');
    const int second = digits(text, pos, 2);
    if (hour < 0 || !minuteSeparator || minute < 0 || !secondSeparator || second < 0)
        return std::nullopt;
    const auto millis = fractionMillis(text, pos);
    // A malformed fraction skips the zone, so offset stays empty and the text is refused.
    const auto offset = millis ? zoneOffset(text, pos) : std::nullopt;
    // Text left after the zone, such as a second offset, leaves pos short of the end and is
    // refused.
    if (!offset || pos != text.size())
        return std::nullopt;

    // The digit reader allows month 13, February 30, hour 24 or second 60; QDate and QTime reject
    // them here.
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, *millis);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // Subtracting the offset turns local wall time into UTC: 10:00+02:00 becomes 08:00Z.
    const qint64 instant = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch() - qint64(*offset) * 1000;
    // Checked after the offset: 9999-12-31T23:00-01:00 is in year 10000, which format()
    // would write in a form this parser refuses.
    const Timestamp stamp = Timestamp::fromMSecsSinceEpoch(instant);
    if (stamp < Timestamp::earliest() || stamp > Timestamp::latest())
        return std::nullopt;
    return stamp;
}

QString format(Timestamp time)
{
    return time.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z';
}

} // namespace ferrow::PostgresDate
