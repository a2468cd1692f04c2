#include "Typography.h"

#include <QFontDatabase>

namespace ferrow::Typography {

QFont font(double size, QFont::Weight weight, Design design)
{
    // No rounded family ships with the desktop, so the rounded design uses the UI family.
    QFont font = design == Design::monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
    // Pixel sizes keep the layout independent of the screen's dots per inch; half sizes
    // (10.5, 11.5, 12.5) round down so texts never outgrow the boxes sized for them.
    font.setPixelSize(qMax(1, int(size)));
    font.setWeight(weight);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

} // namespace ferrow::Typography
