#pragma once

#include "store/ClipColor.h"
#include "store/ClipKind.h"
#include "store/ClipboardItem.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace ferrow {

// Everything a clip tile draws, worked out from the clip alone; the painter only lays it
// out. Text fields hold only what can show (a few lines, at most 500 characters), however
// long the clip is.
struct TileContent {
    QString id;
    ClipKind kind = ClipKind::Text;
    std::optional<QString> appBundleID;
    bool pinned = false;
    QString quickPasteHint; // "Ctrl+1" to "Ctrl+9"; empty from the tenth tile on

    QString text;           // text, number and e-mail content
    QString linkHost;       // link, line 1
    QString linkDetail;     // link, line 2
    QStringList codeLines;  // code rows; an empty row holds one space
    std::optional<ClipColor> color;
    QString colorHex;
    bool darkColorLabel = false; // black label on a bright swatch
    std::optional<QString> blobPath; // image
    std::optional<QString> firstFilePath;
    QString fileName;       // files: first name, or "Files"
    QString moreFiles;      // files: "+N more", or empty

    QString age;
    std::optional<QString> appName;
    std::optional<QString> folderName;

    friend bool operator==(const TileContent &, const TileContent &) = default;
};

TileContent tileContent(const ClipboardItem &item, ClipKind kind, qsizetype index,
                        const std::optional<QString> &folderName, const QDateTime &now);

// What assistive technology reads for a tile: "Link: example.com/…".
QString tileAccessibleName(const ClipboardItem &item, ClipKind kind);
// The host a link shows: encoded (never a look-alike Unicode form), one leading "www." off.
QString displayHost(const QUrl &url);

} // namespace ferrow
