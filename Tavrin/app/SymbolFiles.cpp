#include "SymbolFiles.h"

#include <QHash>

// The icons are compiled into the application library; a static library's resources
// register only when asked to.
static void registerResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace ferrow::SymbolFiles {

namespace {

constexpr Entry kEntries[] = {
    // Kinds of clip and the panel's filters.
    {"text.alignleft", "outline/align-left"},
    {"link", "outline/link"},
    {"envelope", "outline/mail"},
    {"paintpalette", "outline/palette"},
    {"chevron.left.forwardslash.chevron.right", "outline/code"},
    {"number", "outline/hash"},
    {"photo", "outline/photo"},
    // Two stacked documents: the Files kind and the Copy button alike.
    {"doc.on.doc", "outline/files"},
    {"square.grid.2x2", "outline/layout-grid"},
    {"pin", "outline/pin"},
    {"pin.fill", "filled/pin"},
    {"rectangle.stack", "outline/box-multiple"},
    {"rectangle.stack.fill", "filled/box-multiple"},
    // The panel's controls and empty states.
    {"doc.on.clipboard", "outline/clipboard-copy"},
    {"square.on.square.fill", "filled/squares"},
    {"xmark", "outline/x"},
    {"xmark.circle.fill", "filled/circle-x"},
    {"chevron.down", "outline/chevron-down"},
    {"checkmark", "outline/check"},
    {"trash", "outline/trash"},
    {"magnifyingglass", "outline/search"},
    {"exclamationmark.triangle.fill", "filled/alert-triangle"},
    {"arrow.up.right.square", "outline/external-link"},
    // File types, by the names the panel's icon cache gives them.
    {"file", "outline/file"},
    {"file.pdf", "outline/file-type-pdf"},
    {"file.text", "outline/file-text"},
    {"file.spreadsheet", "outline/file-spreadsheet"},
    {"file.archive", "outline/file-zip"},
    {"file.audio", "outline/file-music"},
    {"file.code", "outline/file-code"},
    {"file.video", "outline/movie"},
    {"file.image", "outline/photo"},
    {"folder", "outline/folder"},
    // Settings tabs, status lines and the first-run guide.
    {"gearshape", "outline/settings"},
    {"person.crop.circle", "outline/user-circle"},
    {"clock", "outline/clock"},
    {"hand.raised", "outline/hand-stop"},
    {"hand.raised.fill", "outline/hand-stop"},
    {"checkmark.circle.fill", "filled/circle-check"},
    {"key.fill", "filled/key"},
    {"doc.on.clipboard.fill", "filled/clipboard"},
    {"keyboard", "filled/keyboard"},
    {"lock.icloud.fill", "outline/cloud-lock"},
};

const QHash<QString, QString> &resourcePaths()
{
    static const QHash<QString, QString> paths = [] {
        registerResources();
        QHash<QString, QString> byName;
        for (const Entry &entry : kEntries) {
            const QString path = QStringLiteral(":/ferrow/icons/tabler/") + QLatin1String(entry.file) + u".svg";
            byName.insert(QLatin1String(entry.name), path);
        }
        return byName;
    }();
    return paths;
}

} // namespace

std::span<const Entry> entries()
{
    return kEntries;
}

QString resourcePath(const QString &symbolName)
{
    return resourcePaths().value(symbolName);
}

} // namespace ferrow::SymbolFiles
