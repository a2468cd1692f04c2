#pragma once

#include <QByteArray>

#include <functional>
#include <optional>

namespace ferrow {

class AppDatabase;
class BlobStore;

// The fixed history the screenshot mode draws: two pinboards and twelve clips of every kind,
// aged from a minute to two days, so every screenshot shows the same believable panel.
namespace PanelSnapshot {

// The 960 by 600 picture the image clip holds, as PNG bytes; nothing when it cannot be made.
std::optional<QByteArray> sampleImage();

// Creates "Snippets" and "Work", then captures the twelve clips oldest first through the
// ordinary store operations. The image clip is left out when `image` gives nothing. Passes
// on the first store error; what was stored before it stays.
void seed(const AppDatabase &database, const BlobStore &blobs,
          const std::function<std::optional<QByteArray>()> &image = sampleImage);

} // namespace PanelSnapshot

} // namespace ferrow
