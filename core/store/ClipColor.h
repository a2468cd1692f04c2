#pragma once

#include <QString>

namespace ferrow {

// A colour found in a clip; every channel from 0 to 1.
struct ClipColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    // "#RRGGBB", or "#RRGGBBAA" when alpha is below 0.999; upper-case digits.
    QString hex() const;

    // WCAG relative luminance of the linearised channels; alpha is ignored.
    double luminance() const;

    friend bool operator==(const ClipColor &, const ClipColor &) = default;
};

} // namespace ferrow
