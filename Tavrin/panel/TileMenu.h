#pragma once

#include "store/ClipboardItem.h"

#include <QString>

#include <optional>

class QMenu;
class QWidget;

namespace ferrow {

class PanelModel;

// The context menu of one clip tile: paste, paste as plain text, preview, pin or unpin,
// move to a pinboard and delete. Its actions find the clip by id when they run, since
// captures and sync pulls may move it while the menu is open, and do nothing once it is
// no longer listed. A store write that fails leaves the clip as it was and is logged; the
// list's next delivery shows the true state. Main thread; the model outlives it.
class TileMenu {
public:
    // A new menu for `clip`, owned by `parent` (the caller's when null).
    static QMenu *build(const ClipboardItem &clip, PanelModel &model, QWidget *parent);

private:
    // Select the clip where the list answering the field's text has it, then paste or
    // preview it; nothing when that list does not hold it.
    static void paste(PanelModel &model, const QString &id, std::optional<bool> plainTextOnly);
    static void preview(PanelModel &model, const QString &id);
    static std::optional<qsizetype> currentIndexOf(const PanelModel &model, const QString &id);
    static void addWrites(QMenu *menu, const ClipboardItem &clip, PanelModel &model);
};

} // namespace ferrow
