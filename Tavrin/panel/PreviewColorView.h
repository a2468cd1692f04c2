#pragma once

#include "Palette.h"

#include "store/ClipColor.h"

#include <QWidget>

namespace ferrow {

// A colour clip: a swatch as tall as the area, and beside it the colour's values (hex,
// RGB, alpha when not opaque, the text as copied), each selectable.
class PreviewColorView : public QWidget {
    Q_OBJECT

public:
    PreviewColorView(const ClipColor &color, const QString &text, const Palette &palette, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ClipColor m_color;
    Palette m_palette;
};

} // namespace ferrow
