#pragma once

#include <QFont>

namespace ferrow {

// The panel's fonts. Sizes are in points of the panel, which are logical pixels here.
namespace Typography {

enum class Design { standard, rounded, monospaced };

QFont font(double size, QFont::Weight weight = QFont::Normal, Design design = Design::standard);

} // namespace Typography

} // namespace ferrow
