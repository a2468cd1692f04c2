#pragma once

#include "support/Timestamp.h"

#include <QString>
#include <QStringView>

#include <optional>

// Timestamps as the backend writes and reads them: ISO 8601 internet date-times.
// Our own strict parser, because Qt's ISO parser accepts a date without a time and
// reads a time without a zone as local time; both must give no value here.
namespace ferrow::PostgresDate {

// YYYY-MM-DDThh:mm:ss, optionally a fraction of any length, then Z or a signed
// hh:mm offset. The instant is cut to whole milliseconds and must lie in years 1 to 9999
// in UTC, the range format() writes.
std::optional<Timestamp> parse(QStringView text);

// The form the system writes: UTC, three fractional digits, the letter Z.
QString format(Timestamp time);

} // namespace ferrow::PostgresDate
