#include "ClipColor.h"

#include <cmath>

namespace ferrow {

namespace {

// std::lround rounds halves away from zero, as the label format expects.
int toByte(double channel)
{
    return static_cast<int>(std::lround(channel * 255.0));
}

double linearised(double c)
{
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

QString ClipColor::hex() const
{
    if (alpha >= 0.999)
        return QString::asprintf("#%02X%02X%02X", toByte(red), toByte(green), toByte(blue));
    return QString::asprintf("#%02X%02X%02X%02X", toByte(red), toByte(green), toByte(blue), toByte(alpha));
}

double ClipColor::luminance() const
{
    return 0.2126 * linearised(red) + 0.7152 * linearised(green) + 0.0722 * linearised(blue);
}

} // namespace ferrow
