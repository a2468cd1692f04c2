#include "Typography.h"

#include <QFontDatabase>
#include <QHash>

namespace ferrow::Typography {

namespace {

QFont makeFont(double size, QFont::Weight weight, Design design)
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

} // namespace

QFont font(double size, QFont::Weight weight, Design design)
{
    // Painting asks for the same dozen fonts many times a frame.
    static QHash<quint64, QFont> fonts;
    const quint64 key = (quint64(qRound(size * 4)) << 16) | (quint64(weight) << 4) | quint64(design);
    auto found = fonts.constFind(key);
    if (found == fonts.cend())
        found = fonts.insert(key, makeFont(size, weight, design));
    return *found;
}

} // namespace ferrow::Typography
