#pragma once

namespace ferrow {

// The desktop's colour scheme and reduce-motion wish, which Qt 6.4 does not report:
// an environment override first (TAVRIN_COLOR_SCHEME=dark|light, TAVRIN_REDUCE_MOTION=1|0),
// then the desktop portal's settings, then the lightness of the window colour.
namespace SystemAppearance {

bool prefersDark();
bool reducesMotion();

} // namespace SystemAppearance

} // namespace ferrow
