#pragma once

#include <QString>

namespace ferrow {

// Key names in hints and tooltips. The command modifier is Ctrl on this desktop.
namespace KeyGlyphs {

inline QString command(const QString &key)
{
    return QStringLiteral("Ctrl+") + key;
}

} // namespace KeyGlyphs

} // namespace ferrow
