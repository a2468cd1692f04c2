/*
 * Turns a signed byte count into a locale-formatted decimal size: it walks the units from KB
 * upward, rounds at each unit's precision and stops at the first result below 1000, with PB as the
 * last unit.
 */
#include "ByteCountFormat.h"

#include <QLocale>

#include <array>
#include <cmath>

namespace ferrow::ByteCountFormat {

namespace {

struct Unit {
    const char *name;
    int decimals;
};

constexpr std::array<Unit, 5> kUnits{{{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}}};

QString number(double value, int decimals)
{
    QString text = QLocale().toString(value, 'f', decimals);
    if (decimals > 0) {
        const QChar point = QLocale().decimalPoint().at(0);
        // Only runs when decimals exist, so a whole count like "10 KB" keeps its zero while "2.0"
        // becomes "2".
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(1);
    }
    return text;
}

} // namespace

QString fileStyle(qint64 bytes)
{
    if (bytes == 0)
        return QStringLiteral("Zero KB");
    const bool negative = bytes < 0;
    const double magnitude = std::abs(double(bytes));
    QString text;
    if (magnitude < 1000) {
        text = QString::number(qint64(magnitude)) + (magnitude == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    } else {
        double scale = 1000;
        for (std::size_t i = 0; i < kUnits.size(); ++i, scale *= 1000) {
            const double factor = std::pow(10.0, kUnits[i].decimals);
            // Example: 1,500,000 bytes rounds to 1500 KB, which is too many, so it moves on to 1.5
            // MB.
            const double rounded = std::round(magnitude / scale * factor) / factor;
            // 999,600 bytes round up to 1,000 KB: show the next unit instead.
            if (rounded < 1000 || i + 1 == kUnits.size()) {
                text = number(rounded, kUnits[i].decimals) + QLatin1Char(' ') + QLatin1String(kUnits[i].name);
                break;
            }
        }
    }
    // The sign is added after formatting, because the units were picked from the magnitude.
    return negative ? QLatin1Char('-') + text : text;
}

} // namespace ferrow::ByteCountFormat
