#pragma once

#include <QString>

namespace ferrow {

// File sizes as file managers write them: decimal units, "Zero KB", "1 byte", "184 KB",
// "1.5 MB", "2.25 GB".
namespace ByteCountFormat {

QString fileStyle(qint64 bytes);

} // namespace ByteCountFormat

} // namespace ferrow
