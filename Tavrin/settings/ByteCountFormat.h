#pragma once

#include <QString>
#include <QtGlobal>

namespace ferrow {

// Sizes of files as a file manager shows them: decimal units, "Zero KB" for nothing,
// whole bytes below one kilobyte, kilobytes without decimals, megabytes with one and
// larger units with two, trailing zeros dropped ("2 MB", "1.5 MB").
QString formatByteCount(qint64 bytes);

} // namespace ferrow
