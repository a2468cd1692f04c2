#pragma once

#include "support/Timestamp.h"

#include <QString>
#include <QStringView>

#include <optional>

// The stored form of a point in time: "yyyy-MM-dd HH:mm:ss.SSS" in UTC, no zone suffix.
// The form is fixed-width, so comparing two stored dates as text orders them in time.
namespace ferrow::DatabaseDate {

QString toText(Timestamp timestamp);

// Accepts the stored form, and also a "T" separator or a missing fraction; anything
// else (or an impossible date) gives no value.
std::optional<Timestamp> fromText(QStringView text);

} // namespace ferrow::DatabaseDate
