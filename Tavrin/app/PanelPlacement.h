#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

class QScreen;

namespace ferrow::PanelPlacement {

inline constexpr QSize kPanelSize{880, 580};

// The panel's frame on a screen's available area: centred horizontally and raised by
// 6 % of the available height above the centre (screen y grows downward here).
QRect frameOn(const QRect &available);

// A smaller window's frame on the same area, centred on the panel's: a panel opened over
// it hides it whole.
QRect behindPanelOn(const QRect &available, const QSize &size);

// The screen under the pointer, else the primary screen, else none (the panel then
// keeps its place).
QScreen *screenFor(const QPoint &pointer);

} // namespace ferrow::PanelPlacement
