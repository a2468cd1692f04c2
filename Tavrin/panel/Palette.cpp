/*
 * Defines the two palette members that need more than a one-line choice: the brand gradient shared
 * by all callers and the badge tint of each clip kind, which picks its dark or light colour from
 * isDark.
 */
#include "Palette.h"

namespace ferrow {

const QLinearGradient &Palette::brandGradient()
{
    // Built once, on the first call. ObjectMode maps the unit box onto the bounds of whatever
    // shape is filled.
    static const QLinearGradient gradient = [] {
        QLinearGradient g(0, 0, 1, 1);
        g.setCoordinateMode(QGradient::ObjectMode);
        g.setColorAt(0, QColor(107, 148, 255));
        g.setColorAt(1, QColor(41, 64, 209));
        return g;
    }();
    return gradient;
}

QColor Palette::tint(ClipKind kind) const
{
    switch (kind) {
    case ClipKind::Text: return textSecondary();
    case ClipKind::Link: return pick({127, 166, 255}, {47, 87, 230});
    case ClipKind::Email: return pick({79, 209, 197}, {15, 130, 120});
    case ClipKind::Color: return pick({255, 143, 199}, {194, 24, 91});
    case ClipKind::Code: return pick({196, 167, 255}, {109, 63, 214});
    case ClipKind::Number: return pick({255, 192, 105}, {180, 83, 9});
    case ClipKind::Image: return pick({255, 158, 158}, {197, 48, 48});
    case ClipKind::Files: return pick({247, 206, 104}, {148, 98, 0});
    }
    // Reached only for a value outside the listed kinds.
    return textSecondary();
}

} // namespace ferrow
