#pragma once

#include "store/ClipKind.h"

#include <QColor>
#include <QLinearGradient>

namespace ferrow {

// The panel's colour set for one colour scheme. Colours are built on each access; only the
// brand gradient is shared.
struct Palette {
    bool isDark = true;

    QColor textPrimary() const { return isDark ? QColor(241, 243, 246) : QColor(20, 22, 27); }
    QColor textSecondary() const { return isDark ? QColor(169, 175, 185) : QColor(85, 91, 101); }
    QColor textTertiary() const { return isDark ? QColor(134, 141, 152) : QColor(107, 113, 122); }
    QColor tileHover() const { return isDark ? QColor(34, 38, 47) : QColor(250, 251, 253); }
    QColor accent() const { return isDark ? QColor(107, 148, 255) : QColor(47, 87, 230); }
    QColor panelBase() const
    {
        return isDark ? QColor::fromRgbF(17 / 255.f, 19 / 255.f, 24 / 255.f, 0.94f)
                      : QColor::fromRgbF(244 / 255.f, 245 / 255.f, 248 / 255.f, 0.96f);
    }

    // White in the dark scheme, black in the light one, at the given opacity: the panel's
    // hairlines and faint fills.
    QColor ink(double darkOpacity, double lightOpacity) const
    {
        return isDark ? QColor::fromRgbF(1, 1, 1, float(darkOpacity)) : QColor::fromRgbF(0, 0, 0, float(lightOpacity));
    }
    QColor pick(const QColor &dark, const QColor &light) const { return isDark ? dark : light; }

    // Top-leading to bottom-trailing in a unit box; callers map it with
    // QGradient::ObjectMode onto what they fill.
    static const QLinearGradient &brandGradient();

    // The badge colour of a clip kind.
    QColor tint(ClipKind kind) const;
};

// Colours used by more than one view but outside the palette.
namespace StatusColors {
inline QColor amber() { return QColor(245, 165, 36); }
inline QColor green() { return QColor(48, 209, 88); }
inline QColor red() { return QColor(242, 95, 92); }
inline QColor closeRed() { return QColor(255, 95, 87); }
} // namespace StatusColors

} // namespace ferrow
