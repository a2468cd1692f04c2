#pragma once

#include <QString>
#include <QtGlobal>

namespace ferrow {

// Sizes of files as a file manager shows them, for the panel and the settings alike:
// decimal units, "Zero KB" for nothing, whole bytes below one kilobyte, kilobytes without
// decimals, megabytes with one and larger units with two, trailing zeros dropped
// ("2 MB", "1.5 MB").
namespace ByteCountFormat {

QString fileStyle(qint64 bytes);

} // namespace ByteCountFormat

} // namespace ferrow
