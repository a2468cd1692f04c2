#pragma once

#include <functional>
#include <optional>

class QObject;

namespace ferrow {

// The desktop's colour scheme and reduce-motion wish, which Qt 6.4 does not report:
// an environment override first (TAVRIN_COLOR_SCHEME=dark|light, TAVRIN_REDUCE_MOTION=1|0),
// then the desktop portal's settings, then the lightness of the window colour.
namespace SystemAppearance {

// What is known at once: the override, else the palette (dark), else motion allowed.
bool prefersDark();
bool reducesMotion();

// Asks the desktop portal without waiting and reports its answers (each absent when the
// portal does not say, or an override decides); `context` ends the wait when destroyed.
void askPortal(QObject *context, std::function<void(std::optional<bool> dark, std::optional<bool> reduceMotion)> done);

} // namespace SystemAppearance

} // namespace ferrow
