#pragma once

#include <QImage>

namespace ferrow {

class PanelModel;

// The panel drawn off-screen for the screenshot mode: the panel of a snapshot model
// at two pixels per point, 28 points of backdrop colour on every side, so 1872 by 1272
// pixels. Synchronous: pictures are decoded on the spot, transitions are already over.
namespace PanelRender {

constexpr int kScale = 2;
constexpr int kBackdropPadding = 28;

QImage render(PanelModel &model, bool isDark);

} // namespace PanelRender

} // namespace ferrow
