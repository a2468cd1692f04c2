/*
 * Formats a signed byte count. Below 1000 it is given in bytes; otherwise the value is divided by
 * 1000 per unit up to EB, rounded to that unit's places, and trailing zeros are trimmed.
 */
#include "ByteCountFormat.h"

#include <cmath>

namespace ferrow::ByteCountFormat {

QString fileStyle(qint64 bytes)
{
    if (bytes == 0)
        return QStringLiteral("Zero KB");
    if (std::llabs(bytes) < 1000)
        return QString::number(bytes) + (std::llabs(bytes) == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    static const char *const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = double(bytes) / 1000.0;
    int unit = 0;
    // The 999.5 threshold moves values that would round to 1000 up one unit: 999,600 bytes becomes
    // 0.9996 MB and prints as "1 MB", not "1000 KB".
    while (std::fabs(value) >= 999.5 && unit < 5) {
        value /= 1000.0;
        ++unit;
    }
    // Kilobytes whole, megabytes to one place, larger units to two; no trailing zeros.
    const int places = unit == 0 ? 0 : unit == 1 ? 1 : 2;
    QString number = QString::number(value, 'f', places);
    // Trimming only happens after a decimal point, so whole numbers such as "180 KB" keep their
    // zeros.
    if (number.contains(u'.')) {
        while (number.endsWith(u'0'))
            number.chop(1);
        if (number.endsWith(u'.'))
            number.chop(1);
    }
    return number + u' ' + QLatin1String(units[unit]);
}

} // namespace ferrow::ByteCountFormat
